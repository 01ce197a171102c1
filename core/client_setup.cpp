/*
 * Turns the core's context and a proxy choice into what an HTTP client is built or re-routed with,
 * so both paths get the same adjustment.
 */
#include "core/client_setup.hpp"

#include "core/http/proxy.hpp"

#include <optional>
#include <string>

namespace corvantile::core {

std::function<void(http::ClientOptions&)> client_adjustment(CoreContext const& context)
{
    // Captures copies of both members, not the context, so the function stays usable after the
    // context is moved.
    return [lookup = context.proxy_lookup, adjust = context.adjust_client_options](http::ClientOptions& options) {
        options.system_lookup = lookup;
        if (adjust) {
            adjust(options);
        }
    };
}

std::optional<types::ProxySettings> client_proxy(CoreContext const& context, types::ProxySettings const& proxy)
{
    auto options = http::ClientOptions{};
    options.proxy = proxy;
    // Works on throwaway options; the adjustment may replace the choice just set.
    client_adjustment(context)(options);
    return options.proxy;
}

types::Result<void> check_proxy_settings(types::ProxySettings const& proxy)
{
    auto const no_environment = [](char const*) -> std::optional<std::string> { return std::nullopt; };
    if (auto routes = http::proxy_routes_for(proxy, no_environment); !routes) {
        return types::CoreError{types::CoreError::Unknown{routes.error().message}};
    }
    return {};
}

} // namespace corvantile::core
