#pragma once

// Deep links of the application's own scheme, and the new-download dialog they open.
//
// LINKS
//   corvantile-downloader://add-download?url=<percent-encoded address>
//   The prefix "corvantile-downloader://" and the action "add-download" are compared byte for byte; anything may
//   follow the action before the query, which is everything after the first "?". The address is the value of
//   the first "&"-separated parameter that begins with "url=", percent-decoded ("%" and two hexadecimal digits
//   become that byte; everything else, "+" included, stays as it is). Bytes that do not form valid UTF-8 give no
//   address, and so does a link without a query or without a "url=" parameter: the dialog still opens, empty.
//
// THE DIALOG
//   open_download_dialog() brings a window forward (shown, un-minimised, focused, in that order) and then emits
//   "show-new-download-dialog" with the address as a JSON string, or null. The first request that fails ends it
//   with that request's text, before the event. The window is "main", or else the first one the host lists; a
//   host without windows (host/windows.hpp) answers "No windows available".
//
// The real host hands the framework's "deep-link://new-url" payloads to handle_deep_link(); one started a second
// time passes its links on to the running one (single instance). Both belong to the desktop host.

#include "apps/desktop/commands/command_result.hpp"
#include "apps/desktop/host/host.hpp"
#include "apps/desktop/host/windows.hpp"

#include <boost/system/result.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::desktop {

inline auto constexpr DeepLinkPrefix = std::string_view{"corvantile-downloader://"};
inline auto constexpr AddDownloadAction = std::string_view{"add-download"};
// The framework's event that carries new deep links: a JSON list of link texts.
inline auto constexpr DeepLinkEvent = std::string_view{"deep-link://new-url"};
inline auto constexpr NewDownloadDialogEvent = std::string_view{"show-new-download-dialog"};
inline auto constexpr NoWindowsMessage = std::string_view{"No windows available"};

// A link of the add-download form.
struct AddDownloadLink
{
    std::optional<std::string> url; // none: the dialog opens without an address

    friend bool operator==(AddDownloadLink const&, AddDownloadLink const&) = default;
};

// What `link` asks for; nothing when it is not of the scheme and action, which is skipped silently.
[[nodiscard]] std::optional<AddDownloadLink> parse_deep_link(std::string_view link);

// Emits "show-new-download-dialog" with `url` as a JSON string, or null; the host's error when it cannot.
host::EmitResult emit_download_dialog(host::Host& app, std::optional<std::string> const& url);

// Brings a window of `app` forward and asks the page to open its new-download dialog for `url`.
[[nodiscard]] CommandResult<void> open_download_dialog(host::Host& app, std::optional<std::string> const& url);

// The listener of DeepLinkEvent: opens the dialog once for each add-download link of the payload, in order. A
// payload that is not a JSON list of texts is ignored; nothing is answered and nothing is logged.
void handle_deep_link(host::Host& app, std::string_view payload_json);

} // namespace corvantile::desktop
