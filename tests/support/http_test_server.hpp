#pragma once

#include "tests/support/http_test_server_files.hpp"
#include "tests/support/http_test_server_records.hpp"
#include "tests/support/http_test_server_resource.hpp"
#include "tests/support/http_test_server_routes.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::test {

// HttpTestServer: an HTTP/1.1 server on 127.0.0.1 that engine, streaming and client tests script and inspect.
//
// MODEL
//   The constructor listens on 127.0.0.1 (port 0 by default: an ephemeral port) and answers on one io thread of
//   its own, with keep-alive, optionally over TLS with a certificate from the process's throwaway CA
//   (ca_file()). The destructor closes every connection, stalled ones included, and joins the thread.
//
//   A request is answered by the first of these that applies:
//     1. forward proxy (when Options::proxy is set): absolute-form requests are forwarded to the origin in the
//        request line, CONNECT opens a tunnel; both only to 127.0.0.1 or localhost (other targets get 403, an
//        origin that does not answer 502). A SOCKS5 proxy (ProxyOptions::socks5) answers nothing else;
//     2. the hook of the request's path, then the hook for any path, unless they decline;
//     3. the resource served at the path;
//     4. the file of that path under Options::root (byte ranges, content type by extension; ".." refused);
//     5. 404.
//   Paths are compared without the query string. Every request is recorded before it is answered; a request
//   that does not parse is answered 400 and its connection closed.
//
// EXAMPLE
//   HttpTestServer server;
//   server.serve("/seg.bin", Resource::bytes(data));
//   server.on_request("/seg.bin", [](RecordedRequest const&, std::size_t n) -> std::optional<Resource> {
//       if (n <= 2) {
//           return Resource::status(500); // fails twice, then the served bytes answer
//       }
//       return std::nullopt;
//   });
//   ... run the client against server.url("/seg.bin") ...
//   EXPECT_EQ(server.request_count("/seg.bin"), 3);
//
// Thread safety: every public member may be called from any thread while the server runs, hooks included.
//   Hooks run on the server's io thread, one at a time, and must not block.
class HttpTestServer
{
public:
    struct ProxyOptions
    {
        // When set, proxy requests without this Proxy-Authorization (Basic) are answered 407.
        std::optional<BasicCredentials> required_credentials{};
        // Speak SOCKS5 instead of HTTP on every connection: no authentication (required_credentials is not
        // used), CONNECT only, each recorded as a request "CONNECT host:port". Not with https.
        bool socks5 = false;
    };

    struct Options
    {
        bool https = false;
        std::filesystem::path root{}; // empty: no static files
        StaticFilePolicy files{};     // pacing and logins of the root's files
        std::uint16_t port = 0;       // 0: an ephemeral port
        std::optional<ProxyOptions> proxy{};
    };

    HttpTestServer();
    // Throws std::system_error when it cannot listen, std::runtime_error when the certificates fail.
    explicit HttpTestServer(Options options);
    ~HttpTestServer();
    HttpTestServer(HttpTestServer const&) = delete;
    HttpTestServer& operator=(HttpTestServer const&) = delete;
    HttpTestServer(HttpTestServer&&) = delete;
    HttpTestServer& operator=(HttpTestServer&&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept;
    [[nodiscard]] bool https() const noexcept;
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    [[nodiscard]] std::string base_url() const;
    // base_url() followed by `path`, which starts with "/".
    [[nodiscard]] std::string url(std::string_view path) const;
    // The same address under the host name "localhost", for redirects that change host.
    [[nodiscard]] std::string localhost_url(std::string_view path) const;
    // The PEM file of the CA that signs the certificate of every HTTPS test server in this process.
    [[nodiscard]] std::filesystem::path const& ca_file() const;

    void serve(std::string path, Resource resource);
    void on_request(std::string path, RequestHook hook);
    void on_any_request(RequestHook hook);
    void remove(std::string_view path);
    // Serves `hops` redirects with the given status: `first` -> `first`-1 -> ... -> `first`-(hops - 1) -> `target`.
    // Each Location is the next path alone; the last is `target` as given (a path or an absolute URL).
    void
    serve_redirect_chain(std::string const& first, std::size_t hops, std::string const& target, unsigned status = 302);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::vector<RecordedRequest> requests_for(std::string_view path) const;
    [[nodiscard]] std::optional<RecordedRequest> last_request(std::string_view path) const;
    [[nodiscard]] std::size_t request_count(std::string_view path) const;
    [[nodiscard]] std::size_t open_connections() const;
    [[nodiscard]] std::size_t peak_connections() const;
    // Connections accepted since the start or the last reset.
    [[nodiscard]] std::size_t accepted_connections() const;
    // The most answers in progress at one time since the start or the last reset: a measure of the client's
    // concurrent requests that idle keep-alive connections do not inflate.
    [[nodiscard]] std::size_t peak_answers() const;
    void reset_records();

    // Wait until `path` has had at least `count` requests / exactly `count` connections are open.
    [[nodiscard]] bool wait_for_requests(std::string_view path,
                                         std::size_t count,
                                         std::chrono::milliseconds timeout = std::chrono::seconds{5}) const;
    [[nodiscard]] bool wait_for_open_connections(std::size_t count,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds{5}) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace corvantile::test
