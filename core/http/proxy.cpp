#include "core/http/proxy.hpp"

#include "core/url/url.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace corvantile::http {

namespace {

// The first of the two variables that is set and not empty.
std::optional<std::string> read_pair(EnvironmentReader const& environment, char const* upper, char const* lower)
{
    for (auto const* name : {upper, lower}) {
        if (auto value = environment(name); value && !value->empty()) {
            return value;
        }
    }
    return std::nullopt;
}

// The proxy URL as the URL layer writes it, or the URL layer's reason for refusing it.
url::UrlResult parse_proxy_url(std::string_view text)
{
    if (text.find("://") == std::string_view::npos) {
        return url::Url::parse(fmt::format("http://{}", text));
    }
    return url::Url::parse(text);
}

std::optional<ProxyServer> proxy_from_environment(std::optional<std::string> const& text)
{
    if (!text) {
        return std::nullopt;
    }
    auto parsed = parse_proxy_url(*text);
    if (!parsed) {
        return std::nullopt;
    }
    return ProxyServer{.url = parsed->href()};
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
    return ProxyRoutes{
        .http = proxy_from_environment(http ? http : all),
        .https = proxy_from_environment(https ? https : all),
        .no_proxy = read_pair(environment, "NO_PROXY", "no_proxy").value_or(std::string{}),
    };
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
        return std::optional<ProxyServer>{ProxyServer{.url = parsed->href(), .auth = auth}};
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
