#pragma once

// Deep links of the application's own scheme.
//
// LINKS
//   corvantile-downloader://add-download?url=<percent-encoded address>
//   The prefix "corvantile-downloader://" and the action "add-download" are compared byte for byte; anything may
//   follow the action before the query, which is everything after the first "?". The address is the value of
//   the first "&"-separated parameter that begins with "url=", percent-decoded ("%" and two hexadecimal digits
//   become that byte; everything else, "+" included, stays as it is). Bytes that do not form valid UTF-8 give no
//   address, and so does a link without a query or without a "url=" parameter: the dialog still opens, empty.
//   Each add-download link opens the new-download dialog (download_dialog.hpp).
//
// The real host hands the framework's "deep-link://new-url" payloads to handle_deep_link(); one started a second
// time passes its links on to the running one (single instance). Both belong to the desktop host.

#include "apps/desktop/host/host.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::desktop {

inline auto constexpr DeepLinkPrefix = std::string_view{"corvantile-downloader://"};
inline auto constexpr AddDownloadAction = std::string_view{"add-download"};
// The framework's event that carries new deep links: a JSON list of link texts.
inline auto constexpr DeepLinkEvent = std::string_view{"deep-link://new-url"};

// A link of the add-download form.
struct AddDownloadLink
{
    std::optional<std::string> url; // none: the dialog opens without an address

    friend bool operator==(AddDownloadLink const&, AddDownloadLink const&) = default;
};

// What `link` asks for; nothing when it is not of the scheme and action, which is skipped silently.
[[nodiscard]] std::optional<AddDownloadLink> parse_deep_link(std::string_view link);

// The listener of DeepLinkEvent: opens the dialog once for each add-download link of the payload, in order. A
// payload that is not a JSON list of texts is ignored; nothing is answered and nothing is logged.
void handle_deep_link(host::Host& app, std::string_view payload_json);

} // namespace corvantile::desktop
