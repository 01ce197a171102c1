#pragma once

// Internal to the test server: includes Asio, so keep it out of headers that tests include.

#include "tests/support/http_test_server_connection.hpp"
#include "tests/support/http_test_server_records.hpp"

namespace corvantile::test::detail {

// Serves one client of a SOCKS5 proxy: no authentication, CONNECT only, and only to 127.0.0.1 or localhost
// (other targets are refused as not allowed). Each CONNECT is recorded as a request with the method "CONNECT"
// and the target "host:port" as the client named it; then bytes are relayed both ways until either side closes.
net::awaitable<void> serve_socks5(tcp::socket& client, Connection& connection, Recorder& recorder);

} // namespace corvantile::test::detail
