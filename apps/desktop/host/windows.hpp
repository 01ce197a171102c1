#pragma once

// The application's web-view windows, for a host that has them.
//
// The requests a window takes are defined here once; each caller runs its own sequence of them. The new-download
// dialog of a deep link shows, un-minimises and focuses the window and stops at the first failure; the browser
// extension's hand-over routes show, un-minimise and ask for the user's attention without taking the focus, and
// ignore each outcome.
//
// A host with windows implements AppWindows beside Host; a host without any (a headless run) does not.

#include "apps/desktop/host/host.hpp"

#include <boost/system/result.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace corvantile::desktop::host {

inline auto constexpr MainWindowLabel = std::string_view{"main"};

struct WindowError
{
    std::string message; // the host's own text
};

using WindowResult = boost::system::result<void, WindowError>;

// Called by boost::system::result::value() on an error; found by argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(WindowError const& error, boost::source_location const& location);

enum class WindowRequest
{
    Show,
    Unminimize,
    Focus,
    RequestAttention, // of the informational kind
};

// Requests are handed to the window's thread and answered at once, without waiting for them to be carried out;
// a window that is gone (closed since it was listed) fails them.
//
// Thread safety: every member may be called from any thread.
class AppWindows
{
public:
    AppWindows() = default;
    AppWindows(AppWindows const&) = delete;
    AppWindows& operator=(AppWindows const&) = delete;
    AppWindows(AppWindows&&) = delete;
    AppWindows& operator=(AppWindows&&) = delete;
    virtual ~AppWindows() = default;

    // The labels of the web-view windows, in the host's order.
    [[nodiscard]] virtual std::vector<std::string> window_labels() const = 0;
    virtual WindowResult show(std::string_view label) = 0;
    virtual WindowResult unminimize(std::string_view label) = 0;
    virtual WindowResult set_focus(std::string_view label) = 0;
    virtual WindowResult request_attention(std::string_view label) = 0;

    WindowResult request(WindowRequest request, std::string_view label);
};

// The windows of `app`, or nullptr for a host without any.
[[nodiscard]] AppWindows* windows_of(Host& app) noexcept;

} // namespace corvantile::desktop::host
