#include "platform/desktop_proxy.hpp"

#include <gio/gio.h>

namespace corvantile::platform {

std::vector<std::string> desktop_proxies_for(std::string const& url)
{
    // The default resolver is a process-wide singleton that GIO keeps; its lookups may run on any thread.
    auto* resolver = g_proxy_resolver_get_default();
    GError* error = nullptr;
    gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
    auto answer = std::vector<std::string>{};
    if (proxies == nullptr) {
        g_clear_error(&error);
        return answer;
    }
    for (auto** proxy = proxies; *proxy != nullptr;
         ++proxy) { // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        answer.emplace_back(*proxy);
    }
    g_strfreev(proxies);
    return answer;
}

} // namespace corvantile::platform
