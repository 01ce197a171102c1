#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantile::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What the test client received for one request, complete or not.
struct ClientResponse
{
    unsigned status = 0; // 0 when no header arrived
    HeaderList headers;
    std::string body;      // the body bytes received, also when the body stopped short
    bool complete = false; // the whole message arrived
    bool timed_out = false;
    std::string error; // empty when complete

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct ClientOptions
{
    std::uint16_t port = 0;
    std::string host = "127.0.0.1"; // the Host header, and for TLS the SNI name and the name verified
    bool tls = false;
    std::filesystem::path ca_file{}; // the CA trusted for TLS; the peer and its name are always verified
    // Reach the server through a CONNECT tunnel of the proxy on this port, sending these extra headers.
    std::optional<std::uint16_t> proxy_port{};
    HeaderList proxy_headers{};
};

// TestClient: one synchronous HTTP/1.1 connection to 127.0.0.1, for the test server's own tests.
//
// Every operation has a deadline, so a test of a stalling server ends on time. The connection stays open for
// the next request (keep-alive) until the client is destroyed.
//
// Thread safety: one thread at a time.
class TestClient
{
public:
    // Connects, tunnels and handshakes; throws std::runtime_error with the reason when any of them fails.
    explicit TestClient(ClientOptions options);
    ~TestClient();
    TestClient(TestClient const&) = delete;
    TestClient& operator=(TestClient const&) = delete;
    TestClient(TestClient&&) noexcept;
    TestClient& operator=(TestClient&&) noexcept;

    // Sends a request (Host is added unless `headers` has one) and reads its answer.
    ClientResponse request(std::string_view method,
                           std::string_view target,
                           HeaderList const& headers = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds{5});
    // Sends bytes as they are, then reads one answer.
    ClientResponse send_raw(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds{5});

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// GET (or another method) on a fresh connection to the server on `port`.
ClientResponse
fetch(std::uint16_t port, std::string_view target, HeaderList const& headers = {}, std::string_view method = "GET");

} // namespace corvantile::test
