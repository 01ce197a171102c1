/*
 * Turns a request into a running transfer and hands back its response. A request is first checked
 * and parsed into a prepared form; that goes into a transfer state shared by the calling coroutine
 * and the transfer thread, which is submitted and then awaited until the head arrives. Client
 * objects hold nothing but a shared pointer to the thread, so copies share its configuration and
 * proxy routes.
 */
#include "core/http/client.hpp"

#include "core/http/detail/ca_bundle.hpp"
#include "core/http/detail/transfer_state.hpp"
#include "core/http/detail/transfer_thread.hpp"
#include "core/http/header_rules.hpp"
#include "core/url/url.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace corvantile::http {

namespace {

// Consumes the request. Each refusal returns before a transfer state exists, so the transfer
// thread never hears of a bad request.
Result<detail::PreparedRequest> prepare(Request request)
{
    for (auto const& [name, value] : request.headers) {
        if (!is_header_name(name)) {
            return Error{ErrorKind::InvalidRequest, fmt::format("Invalid header name {:?}", name)};
        }
        // A line break inside a value would end the header early and let the rest pass as further
        // header lines.
        if (!is_safe_header_value(value)) {
            return Error{ErrorKind::InvalidRequest,
                         fmt::format("Invalid value for header {}: it holds CR, LF or NUL", name)};
        }
    }
    auto url = url::Url::parse(request.url);
    if (!url) {
        // A scheme the parser does not support is reported as a refused protocol, any other parse
        // failure as a malformed request.
        auto const kind = url.error().kind == url::UrlErrorKind::UnsupportedScheme ? ErrorKind::ProtocolRefused
                                                                                   : ErrorKind::InvalidRequest;
        return Error{kind, url.error().message};
    }
    // Checks the first URL only; the flag also travels on in the prepared request.
    if (request.https_only && url->scheme() != "https") {
        return Error{ErrorKind::ProtocolRefused,
                     fmt::format("Refused to send a request without https: {}", request.url)};
    }
    return detail::PreparedRequest{
        .method = request.method,
        .url = std::move(*url),
        .headers = std::move(request.headers),
        .basic_auth = std::move(request.basic_auth),
        .https_only = request.https_only,
    };
}

} // namespace

Result<Client> Client::create(ClientOptions options)
{
    auto routes = proxy_routes_for(options.proxy, process_environment());
    if (!routes) {
        return routes.error();
    }
    // The buffer size is raised to the floor when set too low: 1000 bytes become 65536, while the
    // default of 2 MiB stays.
    detail::TransferConfig config{
        .user_agent = std::move(options.user_agent),
        .connect_timeout = options.connect_timeout,
        .response_timeout = options.response_timeout,
        .stall_timeout = options.stall_timeout,
        .proxy = std::move(*routes),
        .system_lookup = std::move(options.system_lookup),
        .ca_bundle = {},
        .body_buffer_bytes = std::max(options.body_buffer_bytes, ClientOptions::MinBodyBufferBytes),
    };
    // Without an extra file `ca_bundle` stays empty.
    if (options.extra_ca_file) {
        auto bundle = detail::combined_ca_bundle(*options.extra_ca_file);
        if (!bundle) {
            return bundle.error();
        }
        config.ca_bundle = std::move(*bundle);
    }
    // The thread's constructor reports failure by throwing; it is caught here so that callers deal
    // with a Result alone.
    try {
        return Client{std::make_shared<detail::TransferThread>(std::move(config))};
    } catch (std::exception const& e) {
        return Error{ErrorKind::Other, e.what()};
    }
}

// Const because the handle itself does not change: the routes belong to the shared thread, so
// every copy of this client is affected.
Result<void> Client::set_proxy(std::optional<ProxySettings> const& proxy) const
{
    auto routes = proxy_routes_for(proxy, process_environment());
    if (!routes) {
        return routes.error();
    }
    thread_->set_routes(std::move(*routes));
    return {};
}

boost::asio::awaitable<Result<Response>> Client::send(Request request) const
{
    // Not a coroutine itself: `thread_` is copied during the call, so the Client may be destroyed
    // before the returned awaitable is awaited.
    return send_on(thread_, std::move(request));
}

boost::asio::awaitable<Result<Response>> Client::send_on(std::shared_ptr<detail::TransferThread> thread,
                                                         Request request)
{
    auto prepared = prepare(std::move(request));
    if (!prepared) {
        co_return prepared.error();
    }
    // Held by shared pointer, since the transfer thread and this coroutine both use it and either
    // may finish first.
    auto state =
        std::make_shared<detail::TransferState>(*thread, std::move(*prepared), thread->config().body_buffer_bytes);
    thread->submit(state);
    // Must follow submit(), or nothing would ever produce a head to wait for.
    auto head = co_await state->wait_head();
    if (!head) {
        co_return head.error();
    }
    // The status is not judged here, so a 404 is a Response as well and callers test it
    // themselves. The response takes over the thread and the state, so the body can still be read
    // after every Client is gone.
    co_return Response{std::move(thread), std::move(state), head->status, std::move(head->headers),
                       std::move(head->final_url)};
}

} // namespace corvantile::http
