/*
 * Builds the HTTP client for a download in two attempts, the second with default options, and
 * reports an error only when both fail.
 */
#include "core/media/media_client.hpp"

#include "core/http/default_client.hpp"

namespace corvantile::media {

types::Result<http::Client> build_media_client(std::optional<http::ProxySettings> proxy,
                                               std::function<void(http::ClientOptions&)> const& adjust)
{
    auto options = http::add_default_user_agent(http::ClientOptions{});
    options.proxy = std::move(proxy);
    options.response_timeout = MediaStallTimeout;
    options.stall_timeout = MediaStallTimeout;
    // Runs after the other settings, so `adjust` can override them; an empty function is skipped
    // because calling one would throw.
    if (adjust) {
        adjust(options);
    }
    if (auto client = http::Client::create(std::move(options))) {
        return std::move(*client);
    }
    auto plain = http::Client::create(http::ClientOptions{});
    if (!plain) {
        return types::CoreError{types::CoreError::Unknown{plain.error().message}};
    }
    return std::move(*plain);
}

} // namespace corvantile::media
