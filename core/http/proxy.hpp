#pragma once

#include "core/http/error.hpp"
#include "core/http/request.hpp"
#include "types/settings.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::http {

// The user's proxy choice, as the settings record holds it: `mode` "none", "manual", or anything else (the
// empty text included) for the system's configuration, compared exactly.
using ProxySettings = types::ProxySettings;

// One proxy server as a client uses it.
struct ProxyServer
{
    // Absolute: an http(s) URL as the URL layer writes it, or a socks4, socks4a, socks5 or socks5h one.
    std::string url;
    std::optional<BasicAuth> auth{}; // sent as Proxy-Authorization (Basic), for https on the CONNECT request

    friend bool operator==(ProxyServer const&, ProxyServer const&) = default;
};

// ProxyRoutes: which proxy each request scheme goes through, fixed when a client is built.
//
// The choice is made per request and again per redirect, by the scheme of the URL being fetched. A scheme
// without a proxy goes straight to its server. `no_proxy` lists the hosts that always go straight (curl's
// NO_PROXY syntax: comma-separated names, ".suffix", "*", addresses and CIDR ranges).
struct ProxyRoutes
{
    std::optional<ProxyServer> http{};
    std::optional<ProxyServer> https{};
    std::string no_proxy{};
    // These routes are the system configuration as the environment gives it: a client with a ProxyLookup asks
    // the desktop first (see ProxyLookup).
    bool follows_system = false;

    [[nodiscard]] std::optional<ProxyServer> const& for_scheme(std::string_view scheme) const noexcept
    {
        return scheme == "https" ? https : http;
    }

    friend bool operator==(ProxyRoutes const&, ProxyRoutes const&) = default;
};

// The desktop's proxy configuration for one URL: proxy URIs in order of preference, "direct://" for none, empty
// when it cannot tell (platform::desktop_proxies_for). It may block, so a client calls it on a thread of its own,
// once per hop whose routes follow the system: the first usable proxy it names carries the hop (with no
// exceptions of the environment's: the desktop applied its own); "direct://" first, or nothing usable, leaves
// the hop to the environment's routes, so that the environment keeps working where the desktop has no proxy.
using ProxyLookup = std::function<std::vector<std::string>(std::string const& url)>;

// What a lookup's answer means for a hop: the first usable proxy before any "direct://", or none. "socks://"
// (GNOME's name) is taken as SOCKS 5 with the host name resolved by the proxy, as GIO itself would use it.
[[nodiscard]] std::optional<ProxyServer> proxy_from_lookup(std::vector<std::string> const& answer);

// Reads one environment variable; nothing when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(char const* name)>;

// The process environment, read with getenv.
[[nodiscard]] EnvironmentReader process_environment();

// The system proxy configuration: HTTP_PROXY or http_proxy, HTTPS_PROXY or https_proxy, ALL_PROXY or all_proxy
// (for a scheme without its own), and NO_PROXY or no_proxy; the upper-case name wins and empty values count as
// unset. A proxy text that cannot be used is ignored, with one warning per process naming the variable.
[[nodiscard]] ProxyRoutes system_proxy_routes(EnvironmentReader const& environment);

// The routes of a client built with these settings (nothing: the system configuration):
//   "none"    no proxy for any request, whatever the environment says;
//   "manual"  `http_proxy` for http requests and `https_proxy` for https requests, each when present and not
//             empty, with Basic authentication when `username` is present and not empty and `password` is
//             present (empty allowed). A scheme without its proxy goes straight to its server. With neither
//             proxy, the system configuration applies, with `no_proxy` (when not empty) as its exceptions;
//   other     the system configuration.
// A proxy text that does not parse fails with "Invalid HTTP proxy: {}" or "Invalid HTTPS proxy: {}", the HTTP
// one examined first. A text without "://" is taken as an http proxy ("127.0.0.1:3128"). Besides http and https,
// the SOCKS schemes socks4, socks4a, socks5 and socks5h are accepted (any case), in the environment too; their
// host, port and user-info are checked by the URL layer's rules and their path is dropped.
[[nodiscard]] Result<ProxyRoutes> proxy_routes_for(std::optional<ProxySettings> const& settings,
                                                   EnvironmentReader const& environment);

} // namespace corvantile::http
