#include "core/client_setup.hpp"

#include "core/http/proxy.hpp"
#include "core/runtime/blocking_pool.hpp"

#include <boost/asio/post.hpp>

#include <optional>
#include <string>

namespace corvantile::core {

namespace {

// Any address does: the answer is dropped.
auto const PrimingUrl = std::string{"http://127.0.0.1/"};

} // namespace

std::function<void(http::ClientOptions&)> client_adjustment(CoreContext const& context)
{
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
    client_adjustment(context)(options);
    return options.proxy;
}

void prime_proxy_lookup(CoreContext const& context, types::ProxySettings const& proxy)
{
    auto options = http::ClientOptions{};
    options.proxy = proxy;
    client_adjustment(context)(options);
    if (!options.system_lookup) {
        return;
    }
    auto const routes = http::proxy_routes_for(options.proxy, http::process_environment());
    if (!routes || !routes->follows_system) {
        return;
    }
    boost::asio::post(context.blocking_pool->executor(),
                      [lookup = std::move(options.system_lookup)] { static_cast<void>(lookup(PrimingUrl)); });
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
