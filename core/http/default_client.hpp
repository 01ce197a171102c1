#pragma once

#include "core/http/client.hpp"
#include "core/http/client_options.hpp"
#include "core/http/proxy.hpp"
#include "core/http/request.hpp"
#include "types/core_error.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::http {

// The User-Agent of every request the program makes: that of a common desktop browser, which servers answer
// like they answer browsers.
inline auto constexpr DefaultUserAgent = std::string_view{
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36"};

// The limits of the shared client. A stalled server is given up after two minutes without a byte; a slow but
// steady body may take as long as it needs.
inline auto constexpr DefaultConnectTimeout = std::chrono::milliseconds{std::chrono::seconds{30}};
inline auto constexpr DefaultResponseTimeout = std::chrono::milliseconds{std::chrono::seconds{120}};
inline auto constexpr DefaultStallTimeout = std::chrono::milliseconds{std::chrono::seconds{120}};

// The same options with User-Agent set to DefaultUserAgent, replacing any value set before.
[[nodiscard]] ClientOptions add_default_user_agent(ClientOptions options);

// The client that core start-up builds once and shares: DefaultUserAgent, the default time limits and the proxy
// routes of `proxy` (nothing: the system configuration). Sends nothing. Fails with "Invalid HTTP proxy: {}" or
// "Invalid HTTPS proxy: {}" for a proxy text that does not parse, or with libcurl's text, as an Unknown error.
// `adjust` may change the options before the client is built (tests: an extra CA file, short limits).
[[nodiscard]] types::Result<Client> build_http_client(std::optional<ProxySettings> const& proxy,
                                                      std::function<void(ClientOptions&)> const& adjust = {});

// The extra headers of a streaming download's requests, in this order: ("Cookie", cookies) when cookies are
// present, also when empty, then ("Referer", referrer) when a referrer is present, also when empty.
[[nodiscard]] HeaderList media_request_headers(std::optional<std::string> const& cookies,
                                               std::optional<std::string> const& referrer);

} // namespace corvantile::http
