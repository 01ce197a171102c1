/*
 * Serves one accepted connection as a coroutine that loops over its requests. Each turn reads the
 * header alone and decides from it whether to refuse, hand the connection to the WebSocket code or
 * go on; only then does it read the body, route the request and write the reply. The helpers turn
 * a RouteReply into a framed response. The stream holds one deadline, renewed before each read
 * stage and each write.
 */
#include "apps/desktop/browser_server/http_session.hpp"

#include "apps/desktop/browser_server/access_policy.hpp"
#include "apps/desktop/browser_server/routes.hpp"
#include "apps/desktop/browser_server/ws_session.hpp"
#include "core/log/log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace corvantile::desktop::browser {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::browser_server"};

// A header takes one round trip from a client on the same machine; the limit is also how long an idle
// keep-alive connection is held.
auto constexpr HeaderReadLimit = std::chrono::seconds(10);
// 2 MiB arrive in well under a second over loopback; a client that trickles is cut off.
auto constexpr BodyReadLimit = std::chrono::seconds(30);
// How long a refused client may go on sending before the connection is closed under it.
auto constexpr DrainLimit = std::chrono::seconds(2);
auto constexpr HeaderLimitBytes = std::uint32_t{16 * 1024};

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// The view points into the request's own storage, so it must not be used once the request is
// moved. A missing field gives nothing, a field with an empty value an empty view.
std::optional<std::string_view> header_value(Request const& request, http::field field)
{
    auto const found = request.find(field);
    if (found == request.end()) {
        return std::nullopt;
    }
    return std::string_view{found->value().data(), found->value().size()};
}

Response response_of(RouteReply const& reply, unsigned version, bool keep_alive)
{
    auto response = Response{static_cast<http::status>(reply.status), version};
    if (!reply.content_type.empty()) {
        response.set(http::field::content_type, reply.content_type);
    }
    if (!reply.allow.empty()) {
        response.set(http::field::allow, reply.allow);
    }
    response.body() = reply.body;
    response.keep_alive(keep_alive);
    // Runs after the body is set, since it derives Content-Length from it; the empty preflight
    // body gets 0, so a kept-alive client knows where the answer ends.
    response.prepare_payload();
    return response;
}

void add_cors(Response& response, std::string_view origin)
{
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::vary, "Origin");
}

RouteReply preflight_reply()
{
    return RouteReply{200, {}, {}};
}

void add_preflight_cors(Response& response, std::string_view origin)
{
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::access_control_allow_methods, AllowedMethods);
    response.set(http::field::access_control_allow_headers, AllowedRequestHeaders);
    response.set(http::field::vary, PreflightVary);
}

// "/api/status?x=1" gives "/api/status"; without a '?' find returns npos and the whole target is
// kept. Nothing is percent-decoded here.
std::string path_of(Request const& request)
{
    auto const target = std::string_view{request.target().data(), request.target().size()};
    return std::string{target.substr(0, target.find('?'))};
}

// Takes the response by value so that it lives in this coroutine's frame until the asynchronous
// write is done.
asio::awaitable<bool> write(beast::tcp_stream& stream, Response response)
{
    stream.expires_after(BodyReadLimit);
    auto [written, count] = co_await http::async_write(stream, response, use_tuple);
    co_return !written;
}

// Answers a request whose body will not be read, then closes without losing the answer: the client may still
// be sending, and closing a socket with unread bytes would reset the connection before the answer is read.
asio::awaitable<void> refuse_and_close(beast::tcp_stream& stream, Response response)
{
    response.keep_alive(false);
    auto const written = co_await write(stream, std::move(response));
    if (!written) {
        co_return;
    }
    auto ignored = error_code{};
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    // Set once, outside the loop, so the limit covers the whole drain; renewing it for each read
    // would let a client that keeps sending hold the connection.
    stream.expires_after(DrainLimit);
    auto discard = std::array<char, 16 * 1024>{};
    for (;;) {
        auto [read, count] = co_await stream.async_read_some(asio::buffer(discard), use_tuple);
        if (read) {
            co_return;
        }
    }
}

Response refusal(http::status status, std::string_view text, unsigned version)
{
    return response_of(text_reply(static_cast<unsigned>(status), std::string{text}), version, false);
}

} // namespace

asio::awaitable<void>
http_session(asio::ip::tcp::socket socket, std::shared_ptr<ServerState const> state, std::uint16_t bound_port)
{
    auto stream = beast::tcp_stream{std::move(socket)};
    // Kept across requests: bytes of a following request that arrive with the current one wait
    // here for the next turn. The parser is made anew each turn because it parses one message
    // only.
    auto buffer = beast::flat_buffer{};
    for (;;) {
        auto parser = http::request_parser<http::string_body>{};
        parser.header_limit(HeaderLimitBytes);
        parser.body_limit(MaxBodyBytes);
        stream.expires_after(HeaderReadLimit);
        auto [header_read, header_bytes] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
        // A declared Content-Length above MaxBodyBytes already fails here, before the body is
        // read. The request's version is not consulted; the answer uses a fixed 11, Beast's number
        // for HTTP/1.1.
        if (header_read == http::error::body_limit) {
            co_await refuse_and_close(stream, refusal(http::status::payload_too_large, "Payload Too Large", 11));
            co_return;
        }
        // A timeout, a client that closed, a malformed header and one over HeaderLimitBytes all
        // end here without an answer.
        if (header_read) {
            co_return;
        }
        auto const& header = parser.get();
        auto const version = header.version();
        auto const origin = header_value(header, http::field::origin);
        auto const origin_kind = classify_origin(origin);
        // This check and the next need the header alone. The body is still unread at this point,
        // which is why both answer through refuse_and_close instead of write.
        if (!is_allowed_host(header_value(header, http::field::host), bound_port)) {
            co_await refuse_and_close(stream, refusal(http::status::forbidden, "Forbidden", version));
            co_return;
        }
        if (origin_kind == OriginKind::WebPage) {
            CV_LOG_INFO(LogTarget, "Refused a request from origin {} to {}", *origin, path_of(header));
            co_await refuse_and_close(stream, refusal(http::status::forbidden, "Forbidden", version));
            co_return;
        }
        // Copied into a string because origin is a view into the parser's message, which release()
        // moves out before the CORS headers are written.
        auto const allowed_origin =
            origin_kind == OriginKind::Extension ? std::optional<std::string>{*origin} : std::nullopt;
        // Comes before the body read, as the WebSocket code takes over both stream and request. A
        // plain GET of /ws fails is_upgrade and goes on to the router, which answers 426.
        if (beast::websocket::is_upgrade(header) && path_of(header) == WebSocketPath) {
            co_await handle_ws(std::move(stream), parser.release(), std::move(state), allowed_origin);
            co_return;
        }
        stream.expires_after(BodyReadLimit);
        auto [body_read, body_bytes] = co_await http::async_read(stream, buffer, parser, use_tuple);
        // A chunked body declares no total size, so its excess shows only while it is being read.
        if (body_read == http::error::body_limit) {
            co_await refuse_and_close(stream, refusal(http::status::payload_too_large, "Payload Too Large", version));
            co_return;
        }
        if (body_read) {
            co_return;
        }
        auto request = parser.release();
        auto const keep_alive = request.keep_alive();
        // An OPTIONS request without an extension's origin or without
        // Access-Control-Request-Method is routed like any other and, as no route serves OPTIONS,
        // gets 405 or 404.
        auto const is_preflight = request.method() == http::verb::options && allowed_origin &&
                                  request.find(http::field::access_control_request_method) != request.end();
        auto reply = preflight_reply();
        if (!is_preflight) {
            auto const routed =
                RouteRequest{std::string{request.method_string()}, path_of(request),
                             std::string{request[http::field::content_type]}, std::move(request.body())};
            reply = co_await route_request(*state, routed);
        }
        auto response = response_of(reply, version, keep_alive);
        if (is_preflight) {
            add_preflight_cors(response, *allowed_origin);
        } else if (allowed_origin) {
            add_cors(response, *allowed_origin);
        }
        auto const written = co_await write(stream, std::move(response));
        if (!written || !keep_alive) {
            break;
        }
    }
    auto ignored = error_code{};
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

} // namespace corvantile::desktop::browser
