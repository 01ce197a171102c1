/*
 * Gathers the program's standard HTTP settings in one place: it fills in the client options,
 * builds a client from them and assembles the extra headers for media requests. Failures of the
 * HTTP layer leave here as the program's own error type.
 */
#include "core/http/default_client.hpp"

namespace corvantile::http {

ClientOptions add_default_user_agent(ClientOptions options)
{
    options.user_agent = std::string{DefaultUserAgent};
    return options;
}

types::Result<Client> build_http_client(std::optional<ProxySettings> const& proxy,
                                        std::function<void(ClientOptions&)> const& adjust)
{
    auto options = add_default_user_agent(ClientOptions{});
    options.connect_timeout = DefaultConnectTimeout;
    options.response_timeout = DefaultResponseTimeout;
    options.stall_timeout = DefaultStallTimeout;
    options.proxy = proxy;
    // Runs after all defaults are set, so it can override each of them, the proxy and User-Agent
    // included.
    if (adjust) {
        adjust(options);
    }
    auto client = Client::create(std::move(options));
    if (!client) {
        // The kind of the HTTP error is dropped and its message kept.
        return types::CoreError{types::CoreError::Unknown{client.error().message}};
    }
    return std::move(*client);
}

HeaderList media_request_headers(std::optional<std::string> const& cookies, std::optional<std::string> const& referrer)
{
    HeaderList headers;
    if (cookies) {
        headers.emplace_back("Cookie", *cookies);
    }
    if (referrer) {
        headers.emplace_back("Referer", *referrer);
    }
    return headers;
}

} // namespace corvantile::http
