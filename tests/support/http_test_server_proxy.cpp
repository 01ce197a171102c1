#include "tests/support/http_test_server_proxy.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test::detail {
namespace {

// Relayed bodies pass through in pieces of this size; they are never held whole.
static auto constexpr RelayBufferBytes = std::size_t{64 * 1024};

auto constexpr use_tuple = net::as_tuple(net::use_awaitable);

struct Origin
{
    std::uint16_t port = 0;
    std::string target; // origin-form
};

// "host:port" with a loopback host; nothing for any other authority.
std::optional<std::uint16_t> loopback_port(std::string_view authority, std::uint16_t default_port)
{
    auto host = authority;
    auto port = default_port;
    if (auto const colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        auto const digits = authority.substr(colon + 1);
        // Parsing into 16 bits rejects 65536 as out of range, and the end check rejects "80x". An
        // empty port, as in "localhost:", fails too instead of taking the default.
        auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (error != std::errc{} || end != digits.data() + digits.size() || port == 0) {
            return std::nullopt;
        }
    }
    if (!is_loopback_name(host)) {
        return std::nullopt;
    }
    return port;
}

std::optional<Origin> parse_http_url(std::string_view url)
{
    static auto constexpr Scheme = std::string_view{"http://"};
    if (url.size() < Scheme.size() || !std::equal(Scheme.begin(), Scheme.end(), url.begin(), [](char expected, char c) {
            return expected == std::tolower(static_cast<unsigned char>(c));
        })) {
        return std::nullopt;
    }
    auto const rest = url.substr(Scheme.size());
    auto const path_start = rest.find_first_of("/?");
    auto const port = loopback_port(rest.substr(0, path_start), 80);
    if (!port) {
        return std::nullopt;
    }
    auto target = path_start == std::string_view::npos ? std::string{"/"} : std::string{rest.substr(path_start)};
    if (target.starts_with('?')) {
        target.insert(target.begin(), '/');
    }
    return Origin{.port = *port, .target = std::move(target)};
}

// Copies bytes from one side to the other until either fails, then ends the whole connection so that the
// opposite direction stops too.
template<class From, class To>
net::awaitable<void> pipe(From& from, To& to, Connection& connection)
{
    auto buffer = std::vector<char>(RelayBufferBytes);
    for (;;) {
        // End of stream arrives as an error too, so a side that closes just its sending half also
        // ends the tunnel.
        auto const [read_error, bytes] = co_await from.async_read_some(net::buffer(buffer), use_tuple);
        if (read_error || connection.aborted()) {
            break;
        }
        auto const [write_error, written] = co_await net::async_write(to, net::buffer(buffer.data(), bytes), use_tuple);
        if (write_error) {
            break;
        }
    }
    connection.abort();
}

} // namespace

bool is_loopback_name(std::string_view host)
{
    auto lower = std::string{host};
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "127.0.0.1" || lower == "localhost";
}

net::awaitable<bool> connect_loopback(tcp::socket& upstream, std::uint16_t port)
{
    auto const endpoint = tcp::endpoint{net::ip::address_v4::loopback(), port};
    auto const [ec] = co_await upstream.async_connect(endpoint, use_tuple);
    co_return !ec;
}

template<class Stream>
net::awaitable<void> relay_both_ways(Stream& client, tcp::socket& upstream, Connection& connection)
{
    using namespace net::experimental::awaitable_operators;
    // The && completes when both loops have returned. The first to end aborts the connection,
    // which reaches the upstream socket through set_upstream, so callers need an UpstreamScope;
    // without it the other loop could go on waiting.
    co_await (pipe(client, upstream, connection) && pipe(upstream, client, connection));
}

bool proxy_authorized(Request const& request, HttpTestServer::ProxyOptions const& options)
{
    if (!options.required_credentials) {
        return true;
    }
    auto const found = request.find(http::field::proxy_authorization);
    return found != request.end() && found->value() == basic_authorization(*options.required_credentials);
}

template<class Stream>
net::awaitable<ProxyOutcome> forward_request(Stream& client, Connection& connection, Request const& request)
{
    auto const origin = parse_http_url(request.target());
    if (!origin) {
        co_return ProxyOutcome{.refusal = 403, .keep_alive = false};
    }
    auto upstream = tcp::socket{client.get_executor()};
    // Declared after the socket, so it is destroyed first and the connection is not left with a
    // pointer to a dead socket.
    auto const scope = UpstreamScope{connection, upstream};
    if (!co_await connect_loopback(upstream, origin->port)) {
        // After an abort the client socket is closed too, so no status is asked for; 502 is for an
        // upstream that failed on its own.
        co_return ProxyOutcome{.refusal = connection.aborted() ? 0U : 502U, .keep_alive = false};
    }

    auto outgoing = request;
    outgoing.target(origin->target);
    // Both fields are meant for this proxy and not for the origin, so they are taken out of the
    // copy.
    outgoing.erase(http::field::proxy_authorization);
    outgoing.erase("Proxy-Connection");
    if (auto const [ec, bytes] = co_await http::async_write(upstream, outgoing, use_tuple); ec) {
        co_return ProxyOutcome{.refusal = connection.aborted() ? 0U : 502U, .keep_alive = false};
    }

    // Relay the answer piece by piece, keeping its framing: the serializer re-chunks a chunked answer.
    auto upstream_buffer = beast::flat_buffer{};
    auto parser = http::response_parser<http::buffer_body>{};
    // Beast would otherwise fail a response body above its default limit of 8 MB.
    parser.body_limit(boost::none);
    // An answer to HEAD may state a Content-Length but carries no body; without this the parser
    // would wait for bytes that do not come.
    parser.skip(request.method() == http::verb::head);
    if (auto const [ec, bytes] = co_await http::async_read_header(upstream, upstream_buffer, parser, use_tuple); ec) {
        co_return ProxyOutcome{.refusal = connection.aborted() ? 0U : 502U, .keep_alive = false};
    }
    auto serializer = http::response_serializer<http::buffer_body>{parser.get()};
    auto piece = std::vector<char>(RelayBufferBytes);
    do {
        auto& body = parser.get().body();
        if (!parser.is_done()) {
            body.data = piece.data();
            body.size = piece.size();
            auto [read_error, read] = co_await http::async_read(upstream, upstream_buffer, parser, use_tuple);
            // Says that the piece is full while body remains, which is the normal end of a read
            // for a long body.
            if (read_error == http::error::need_buffer) {
                read_error = {};
            }
            // No refusal from here on: part of the answer may already have reached the client.
            if (read_error) {
                co_return ProxyOutcome{.refusal = 0, .keep_alive = false};
            }
            // The parser leaves the unused space in size: with 1000 bytes read, 65536 - 64536
            // gives the 1000 to write.
            body.size = piece.size() - body.size;
            body.data = piece.data();
            // False lets the serializer finish the message, with the last chunk if it is chunked.
            body.more = !parser.is_done();
        } else {
            // Reached when the header already completed the message, as for HEAD or an empty body;
            // this pass still has to send the header.
            body.data = nullptr;
            body.size = 0;
            body.more = false;
        }
        auto [write_error, written] = co_await http::async_write(client, serializer, use_tuple);
        // The serializer has used up this piece and wants the next one.
        if (write_error == http::error::need_buffer) {
            write_error = {};
        }
        if (write_error) {
            co_return ProxyOutcome{.refusal = 0, .keep_alive = false};
        }
    } while (!parser.is_done() || !serializer.is_done());
    // The parser's keep_alive is false for an answer whose end is marked by the upstream closing;
    // the client then has to see a close too.
    co_return ProxyOutcome{.refusal = 0, .keep_alive = request.keep_alive() && parser.get().keep_alive()};
}

template<class Stream>
net::awaitable<ProxyOutcome>
open_tunnel(Stream& client, beast::flat_buffer& buffer, Connection& connection, Request const& request)
{
    auto const port = loopback_port(request.target(), 443);
    if (!port) {
        co_return ProxyOutcome{.refusal = 403, .keep_alive = false};
    }
    auto upstream = tcp::socket{client.get_executor()};
    auto const scope = UpstreamScope{connection, upstream};
    if (!co_await connect_loopback(upstream, *port)) {
        co_return ProxyOutcome{.refusal = connection.aborted() ? 0U : 502U, .keep_alive = false};
    }

    auto established = http::response<http::empty_body>{http::status::ok, request.version()};
    established.reason("Connection Established");
    if (auto const [ec, bytes] = co_await http::async_write(client, established, use_tuple); ec) {
        co_return ProxyOutcome{.refusal = 0, .keep_alive = false};
    }
    // Bytes read along with the CONNECT, such as an early TLS hello, have already left the socket,
    // so the copying loop would not see them.
    if (buffer.size() != 0) {
        auto const [ec, bytes] = co_await net::async_write(upstream, buffer.data(), use_tuple);
        buffer.consume(buffer.size());
        if (ec) {
            co_return ProxyOutcome{.refusal = 0, .keep_alive = false};
        }
    }
    co_await relay_both_ways(client, upstream, connection);
    co_return ProxyOutcome{.refusal = 0, .keep_alive = false};
}

// The templates are defined here and only declared in the header, so another stream type needs its
// own instantiation here or it will not link.
template net::awaitable<void> relay_both_ways(tcp::socket&, tcp::socket&, Connection&);
template net::awaitable<void> relay_both_ways(beast::ssl_stream<tcp::socket>&, tcp::socket&, Connection&);
template net::awaitable<ProxyOutcome> forward_request(tcp::socket&, Connection&, Request const&);
template net::awaitable<ProxyOutcome> forward_request(beast::ssl_stream<tcp::socket>&, Connection&, Request const&);
template net::awaitable<ProxyOutcome> open_tunnel(tcp::socket&, beast::flat_buffer&, Connection&, Request const&);
template net::awaitable<ProxyOutcome>
open_tunnel(beast::ssl_stream<tcp::socket>&, beast::flat_buffer&, Connection&, Request const&);

} // namespace corvantile::test::detail
