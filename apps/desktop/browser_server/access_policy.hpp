#pragma once

// Who may talk to the browser integration server, and what it tells browsers about it.
//
// MODEL
//   The server listens on the loopback address, which every web page the user visits can also reach. Two checks
//   keep web pages out while the browser extension and local tools get in:
//   - Host: the request must name the server as 127.0.0.1 or localhost with the port actually bound. A name
//     that some site's DNS points at 127.0.0.1 (DNS rebinding) fails this.
//   - Origin: browsers send it on every cross-origin request and on every WebSocket upgrade. An extension's
//     pages send their own scheme (chrome-extension, moz-extension, safari-web-extension); anything else
//     (http, https, "null", file, ...) comes from a web page and is refused. A request without Origin comes
//     from the extension's background work or from a local tool and is served.
//   An allowed Origin is answered with CORS headers naming exactly that origin; a request without one gets none.
//
// Thread safety: pure functions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvantile::desktop::browser {

inline auto constexpr AllowedMethods = std::string_view{"GET,POST,OPTIONS"};
inline auto constexpr AllowedRequestHeaders = std::string_view{"content-type,authorization"};
inline auto constexpr PreflightVary =
    std::string_view{"origin, access-control-request-method, access-control-request-headers"};

// The largest request body read (2 MiB); a larger one is answered 413.
inline auto constexpr MaxBodyBytes = std::size_t{2 * 1024 * 1024};

enum class OriginKind
{
    Absent,    // no Origin header: served without CORS headers
    Extension, // a browser extension's page: served, with CORS headers
    WebPage,   // refused
};

[[nodiscard]] OriginKind classify_origin(std::optional<std::string_view> origin) noexcept;

// True when `host` (the Host header) names 127.0.0.1 or localhost, in any case, with `bound_port`; the port may
// be left out only when it is 80.
[[nodiscard]] bool is_allowed_host(std::optional<std::string_view> host, std::uint16_t bound_port) noexcept;

// True for application/json and any application/...+json type, with or without parameters.
[[nodiscard]] bool is_json_content_type(std::string_view content_type) noexcept;

} // namespace corvantile::desktop::browser
