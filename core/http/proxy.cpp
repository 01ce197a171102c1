#include "core/http/proxy.hpp"

#include "core/log/log.hpp"
#include "core/url/url.hpp"
#include "core/url/url_input.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

namespace corvantile::http {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::http"};

// The proxy schemes libcurl speaks besides http and https. The "a" and "h" forms let the proxy resolve the
// target's host name; the others send it the address resolved here.
auto constexpr SocksSchemes = std::array<std::string_view, 4>{"socks4", "socks4a", "socks5", "socks5h"};

using ProxyUrlResult = boost::system::result<std::string, url::UrlError>;

struct NamedValue
{
    char const* name;
    std::string value;
};

// The first of the two variables that is set and not empty.
std::optional<NamedValue> read_pair(EnvironmentReader const& environment, char const* upper, char const* lower)
{
    for (auto const* name : {upper, lower}) {
        if (auto value = environment(name); value && !value->empty()) {
            return NamedValue{.name = name, .value = std::move(*value)};
        }
    }
    return std::nullopt;
}

// A SOCKS proxy URL as libcurl takes it: "socks5h://user:password@host:port". The URL layer knows only http(s),
// so it checks the part after the scheme as if it were an http URL; any path is dropped.
ProxyUrlResult parse_socks_url(std::string_view scheme, std::string_view rest)
{
    auto const as_http = url::Url::parse(fmt::format("http://{}", rest));
    if (!as_http) {
        // The URL layer's message quotes the text it read: show the proxy's own scheme there.
        auto error = as_http.error();
        if (auto const quoted = error.message.find("\"http://"); quoted != std::string::npos) {
            error.message.replace(quoted + 1, std::string_view{"http"}.size(), scheme);
        }
        return error;
    }
    // The URL layer drops a port equal to its scheme's default, which is not a SOCKS proxy's default (1080): the
    // http reading hides ":80" and the https reading ":443", so the port is the one either reading kept.
    auto port = as_http->port();
    if (!port) {
        if (auto const as_https = url::Url::parse(fmt::format("https://{}", rest))) {
            port = as_https->port();
        }
    }
    auto text = fmt::format("{}://", scheme);
    if (as_http->has_credentials()) {
        text +=
            fmt::format("{}{}{}@", as_http->username(), as_http->password().empty() ? "" : ":", as_http->password());
    }
    text += as_http->host();
    if (port) {
        text += fmt::format(":{}", *port);
    }
    return text;
}

// The proxy URL as libcurl takes it, or the URL layer's reason for refusing it.
ProxyUrlResult parse_proxy_url(std::string_view text)
{
    auto const separator = text.find("://");
    if (separator != std::string_view::npos) {
        auto const scheme = url::detail::ascii_lowercase(text.substr(0, separator));
        if (std::ranges::find(SocksSchemes, scheme) != SocksSchemes.end()) {
            return parse_socks_url(scheme, text.substr(separator + 3));
        }
    }
    auto parsed =
        url::Url::parse(separator == std::string_view::npos ? fmt::format("http://{}", text) : std::string{text});
    if (!parsed) {
        return parsed.error();
    }
    return parsed->href();
}

// Warns about an unusable variable once per process for each value it holds: a client is built for every
// streaming download, and one line says it all.
void warn_once(NamedValue const& variable, url::UrlError const& error)
{
    static auto mutex = std::mutex{};
    static auto warned = std::set<std::pair<std::string, std::string>>{};
    {
        auto const lock = std::scoped_lock{mutex};
        if (!warned.emplace(variable.name, variable.value).second) {
            return;
        }
    }
    // The URL layer's message masks the user-info, so no password reaches the log.
    CV_LOG_WARN(LogTarget, "Ignoring the proxy in {}: {}", variable.name, error.message);
}

std::optional<ProxyServer> proxy_from_environment(std::optional<NamedValue> const& variable)
{
    if (!variable) {
        return std::nullopt;
    }
    auto parsed = parse_proxy_url(variable->value);
    if (!parsed) {
        warn_once(*variable, parsed.error());
        return std::nullopt;
    }
    return ProxyServer{.url = std::move(*parsed)};
}

} // namespace

EnvironmentReader process_environment()
{
    return [](char const* name) -> std::optional<std::string> {
        // Only read here, never written: a client fixes its routes when it is built.
        if (auto const* value = std::getenv(name)) { // NOLINT(concurrency-mt-unsafe)
            return std::string{value};
        }
        return std::nullopt;
    };
}

ProxyRoutes system_proxy_routes(EnvironmentReader const& environment)
{
    auto const all = read_pair(environment, "ALL_PROXY", "all_proxy");
    auto http = read_pair(environment, "HTTP_PROXY", "http_proxy");
    auto https = read_pair(environment, "HTTPS_PROXY", "https_proxy");
    auto no_proxy = read_pair(environment, "NO_PROXY", "no_proxy");
    return ProxyRoutes{
        .http = proxy_from_environment(http ? http : all),
        .https = proxy_from_environment(https ? https : all),
        .no_proxy = no_proxy ? std::move(no_proxy->value) : std::string{},
        .follows_system = true,
    };
}

std::optional<ProxyServer> proxy_from_lookup(std::vector<std::string> const& answer)
{
    for (auto const& uri : answer) {
        auto text = std::string_view{uri};
        if (text.starts_with("direct://")) {
            return std::nullopt;
        }
        auto socks_form = std::string{};
        if (auto const scheme_end = text.find("://");
            scheme_end != std::string_view::npos &&
            url::detail::ascii_lowercase(text.substr(0, scheme_end)) == "socks") {
            socks_form = fmt::format("socks5h{}", text.substr(scheme_end));
            text = socks_form;
        }
        if (text.find("://") == std::string_view::npos) {
            continue; // the resolver names every proxy with its scheme; a bare text is not one of its answers
        }
        // Only http, https and the SOCKS schemes parse; any other proxy is passed over.
        if (auto parsed = parse_proxy_url(text)) {
            return ProxyServer{.url = std::move(*parsed)};
        }
    }
    return std::nullopt;
}

Result<ProxyRoutes> proxy_routes_for(std::optional<ProxySettings> const& settings, EnvironmentReader const& environment)
{
    if (!settings) {
        return system_proxy_routes(environment);
    }
    if (settings->mode == "none") {
        return ProxyRoutes{};
    }
    if (settings->mode != "manual") {
        return system_proxy_routes(environment);
    }

    std::optional<BasicAuth> auth;
    if (settings->username && !settings->username->empty() && settings->password) {
        auth = BasicAuth{.user = *settings->username, .password = *settings->password};
    }
    auto manual = [&auth](std::optional<std::string> const& text,
                          std::string_view error_format) -> Result<std::optional<ProxyServer>> {
        if (!text || text->empty()) {
            return std::optional<ProxyServer>{};
        }
        auto parsed = parse_proxy_url(*text);
        if (!parsed) {
            return Error{ErrorKind::Other, fmt::format(fmt::runtime(error_format), parsed.error().message)};
        }
        return std::optional<ProxyServer>{ProxyServer{.url = std::move(*parsed), .auth = auth}};
    };

    auto http = manual(settings->http_proxy, "Invalid HTTP proxy: {}");
    if (!http) {
        return http.error();
    }
    auto https = manual(settings->https_proxy, "Invalid HTTPS proxy: {}");
    if (!https) {
        return https.error();
    }
    if (!*http && !*https) {
        // No manual proxy: the system configuration stays, with the user's exceptions.
        auto routes = system_proxy_routes(environment);
        if (settings->no_proxy && !settings->no_proxy->empty()) {
            routes.no_proxy = *settings->no_proxy;
        }
        return routes;
    }
    return ProxyRoutes{.http = std::move(*http), .https = std::move(*https)};
}

} // namespace corvantile::http
