#pragma once

// Internal to the test server: includes Asio and Beast, so keep it out of headers that tests include.

#include "tests/support/http_test_server.hpp"
#include "tests/support/http_test_server_connection.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string_view>

namespace corvantile::test::detail {

namespace beast = boost::beast;
namespace http = beast::http;

using Request = http::request<http::string_body>;

// What became of a proxy request.
struct ProxyOutcome
{
    unsigned refusal = 0;    // a status to answer with instead, when nothing was sent to the client yet
    bool keep_alive = false; // whether the client connection can take another request
};

// Whether `host` names this machine in a form the proxies accept: "127.0.0.1" or "localhost", in any case.
[[nodiscard]] bool is_loopback_name(std::string_view host);

// Connects `upstream` to `port` on 127.0.0.1; false when nothing answers there.
[[nodiscard]] net::awaitable<bool> connect_loopback(tcp::socket& upstream, std::uint16_t port);

// Holds the upstream socket in the connection while a proxied exchange uses it, so that stopping closes it.
class UpstreamScope
{
public:
    UpstreamScope(Connection& connection, tcp::socket& upstream)
        : connection_{connection}
    {
        connection_.set_upstream(&upstream);
    }
    ~UpstreamScope() { connection_.set_upstream(nullptr); }
    UpstreamScope(UpstreamScope const&) = delete;
    UpstreamScope& operator=(UpstreamScope const&) = delete;
    UpstreamScope(UpstreamScope&&) = delete;
    UpstreamScope& operator=(UpstreamScope&&) = delete;

private:
    Connection& connection_;
};

// Copies bytes both ways between the client and the upstream socket until either side closes.
template<class Stream>
[[nodiscard]] net::awaitable<void> relay_both_ways(Stream& client, tcp::socket& upstream, Connection& connection);

// Whether the request carries the Proxy-Authorization the proxy demands (always, when it demands none).
[[nodiscard]] bool proxy_authorized(Request const& request, HttpTestServer::ProxyOptions const& options);

// Forwards an absolute-form request to its origin on 127.0.0.1 and relays the answer as it arrives.
template<class Stream>
[[nodiscard]] net::awaitable<ProxyOutcome>
forward_request(Stream& client, Connection& connection, Request const& request);

// Answers a CONNECT for an authority on 127.0.0.1 and relays bytes both ways until either side closes.
// `buffer` holds bytes the client sent after the CONNECT request; they go upstream first.
template<class Stream>
[[nodiscard]] net::awaitable<ProxyOutcome>
open_tunnel(Stream& client, beast::flat_buffer& buffer, Connection& connection, Request const& request);

} // namespace corvantile::test::detail
