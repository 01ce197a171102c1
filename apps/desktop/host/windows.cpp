/*
 * Routes a WindowRequest to the matching AppWindows member and finds the window interface of a
 * Host.
 */
#include "apps/desktop/host/windows.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>

namespace corvantile::desktop::host {

void throw_exception_from_error(WindowError const& error, boost::source_location const& location)
{
    boost::throw_exception(std::runtime_error(error.message), location);
}

WindowResult AppWindows::request(WindowRequest request, std::string_view label)
{
    switch (request) {
    case WindowRequest::Show:
        return show(label);
    case WindowRequest::Unminimize:
        return unminimize(label);
    case WindowRequest::Focus:
        return set_focus(label);
    case WindowRequest::RequestAttention:
        return request_attention(label);
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new one is not handled.
    return WindowError{"unknown window request"};
}

AppWindows* windows_of(Host& app) noexcept
{
    // A cast across to an unrelated base: it yields nullptr when the host's class does not also
    // derive from AppWindows.
    return dynamic_cast<AppWindows*>(&app);
}

} // namespace corvantile::desktop::host
