#include "platform/desktop_proxy.hpp"

#include "platform/glib_ptr.hpp"

#include <gio/gio.h>

namespace corvantile::platform {

std::vector<std::string> desktop_proxies_for(std::string const& url)
{
    // The default resolver is a process-wide singleton that GIO keeps; its lookups may run on any thread.
    auto* resolver = g_proxy_resolver_get_default();
    // A failed lookup answers no proxies; why it failed is not asked for.
    auto const proxies = GlibStrings{g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, nullptr)};
    auto answer = std::vector<std::string>{};
    if (proxies == nullptr) {
        return answer;
    }
    for (auto** proxy = proxies.get(); *proxy != nullptr;
         ++proxy) { // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        answer.emplace_back(*proxy);
    }
    return answer;
}

} // namespace corvantile::platform
