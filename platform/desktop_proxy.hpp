#pragma once

#include <string>
#include <vector>

namespace corvantile::platform {

// The desktop's proxy configuration for `url`, as GIO's default proxy resolver answers it: GNOME's proxy
// settings through glib-networking where the desktop has them, else what libproxy makes of the environment.
// Proxy URIs in order of preference ("http://host:port", "socks://host:port", ...), "direct://" for none; empty
// when the resolver fails. Blocks (the resolver may read settings, ask D-Bus or run a PAC script): never call it
// on a thread that must not wait. GIO stays out of this header.
[[nodiscard]] std::vector<std::string> desktop_proxies_for(std::string const& url);

} // namespace corvantile::platform
