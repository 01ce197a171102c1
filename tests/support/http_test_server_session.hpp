#pragma once

// Internal to the test server: includes Asio, so keep it out of headers that tests include.

#include "tests/support/http_test_server.hpp"
#include "tests/support/http_test_server_connection.hpp"
#include "tests/support/http_test_server_files.hpp"

#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <optional>

namespace corvantile::test::detail {

// What every connection of one server shares. Owned by the server, which outlives its connections.
struct ServerContext
{
    Routes& routes;
    Recorder& recorder;
    StaticFiles const& files;
    ConnectionRegistry& connections;
    std::optional<HttpTestServer::ProxyOptions> proxy;
    net::ssl::context* tls = nullptr; // nullptr: plain HTTP
};

// Serves one accepted connection until the client closes it, an answer ends it or the server stops.
net::awaitable<void> serve_connection(tcp::socket socket, std::uint64_t id, ServerContext& context);

} // namespace corvantile::test::detail
