#pragma once

// The new-download dialog that a deep link or the popup command opens.
//
// THE DIALOG
//   open_download_dialog() brings a window forward (shown, un-minimised, focused, in that order) and then emits
//   "show-new-download-dialog" with the address as a JSON string, or null. The first request that fails ends it
//   with that request's text, before the event. The window is "main", or else the first one the host lists; a
//   host without windows (host/windows.hpp) answers "No windows available".

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/host/host.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::desktop {

inline auto constexpr NewDownloadDialogEvent = std::string_view{"show-new-download-dialog"};
inline auto constexpr NoWindowsMessage = std::string_view{"No windows available"};

// Emits "show-new-download-dialog" with `url` as a JSON string, or null; the host's error when it cannot.
host::EmitResult emit_download_dialog(host::Host& app, std::optional<std::string> const& url);

// Brings a window of `app` forward and asks the page to open its new-download dialog for `url`.
[[nodiscard]] CommandResult<void> open_download_dialog(host::Host& app, std::optional<std::string> const& url);

} // namespace corvantile::desktop
