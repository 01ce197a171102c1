/*
 * Runs a scriptable HTTP server on a background thread, with HttpTestServer passing its calls on
 * to Impl. The constructor listens and queues the accept loop before it starts the thread, so
 * clients can connect as soon as it returns. Each accepted socket gets its own coroutine on the
 * same io context, and all of them share the routes, recorder, files and connection registry
 * through one context object. Test threads call the routes and the recorder directly, while
 * sockets are closed on the io thread.
 */
#include "tests/support/http_test_server.hpp"

#include "tests/support/http_test_server_session.hpp"
#include "tests/support/test_certificates.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <openssl/ssl.h>

#include <cstdio>
#include <exception>
#include <future>
#include <thread>

namespace corvantile::test {
namespace {

namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// Stopping closes every socket, so the io thread runs out of work almost at once; this bound only turns a bug
// that leaves a coroutine waiting into a message instead of a hung test binary.
static auto constexpr StopGraceTime = std::chrono::seconds{5};

// Completion handler of the accept loop and of the connection coroutines; a null pointer means a
// normal end. Nothing may be thrown from here, since an exception leaving io_.run() would end the
// whole process.
void report_exception(std::exception_ptr error)
{
    if (!error) {
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "http test server: a connection ended with an exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "http test server: a connection ended with an unknown exception\n");
    }
}

std::unique_ptr<ssl::context> make_tls_context()
{
    auto const& certificates = shared_test_certificates();
    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
    // The options above rule out only SSLv2 and SSLv3; this raises the minimum to TLS 1.2.
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    context->use_certificate_chain(net::buffer(certificates.server_cert_pem));
    context->use_private_key(net::buffer(certificates.server_key_pem), ssl::context::pem);
    return context;
}

} // namespace

// Cannot be copied or moved, because the accept loop and the thread's lambda hold its address.
class HttpTestServer::Impl
{
public:
    explicit Impl(Options options)
        : https_{options.https}
        , files_{options.root, options.files}
        , tls_{options.https ? make_tls_context() : nullptr}
        , context_{.routes = routes_,
                   .recorder = recorder_,
                   .files = files_,
                   .connections = connections_,
                   .proxy = options.proxy,
                   .tls = tls_.get()}
        , acceptor_{io_}
    {
        auto const endpoint = tcp::endpoint{net::ip::address_v4::loopback(), options.port};
        acceptor_.open(endpoint.protocol());
        // Lets a fixed port be bound again while old connections to it linger in TIME_WAIT.
        acceptor_.set_option(tcp::acceptor::reuse_address{true});
        acceptor_.bind(endpoint);
        acceptor_.listen();
        // With port 0 the system picks the number, so it is read back from the bound socket.
        port_ = acceptor_.local_endpoint().port();

        // Spawned before run() is called: without pending work, run() would return at once and the
        // thread would end.
        net::co_spawn(io_, accept_loop(), report_exception);
        // std::thread has no join with a time limit, so this promise tells the destructor when
        // run() has returned.
        auto stopped = std::promise<void>{};
        stopped_ = stopped.get_future();
        thread_ = std::thread{[this, stopped = std::move(stopped)]() mutable {
            io_.run();
            stopped.set_value();
        }};
    }

    ~Impl()
    {
        // Posted so that the sockets are touched only on the io thread. Closing the acceptor ends
        // the accept loop and abort_all() ends the connections, after which run() has no work left
        // and returns.
        net::post(io_, [this] {
            auto ec = boost::system::error_code{};
            acceptor_.close(ec);
            connections_.abort_all();
        });
        // stop() makes run() return even with coroutines still pending, so the join below cannot
        // wait on them forever.
        if (stopped_.wait_for(StopGraceTime) != std::future_status::ready) {
            std::fprintf(stderr, "http test server: connections still busy after stopping; forcing the stop\n");
            io_.stop();
        }
        thread_.join();
    }

    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;
    Impl(Impl&&) = delete;
    Impl& operator=(Impl&&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept { return port_; }
    [[nodiscard]] bool https() const noexcept { return https_; }
    [[nodiscard]] Routes& routes() noexcept { return routes_; }
    [[nodiscard]] Recorder& recorder() noexcept { return recorder_; }
    [[nodiscard]] Recorder const& recorder() const noexcept { return recorder_; }

private:
    net::awaitable<void> accept_loop()
    {
        auto next_id = std::uint64_t{0};
        for (;;) {
            auto [ec, socket] = co_await acceptor_.async_accept(net::as_tuple(net::use_awaitable));
            // Tested before ec, because closing the acceptor completes the pending accept with an
            // error; the loop must end then, not retry.
            if (!acceptor_.is_open()) {
                co_return;
            }
            if (ec) {
                continue; // a connection the client gave up before it was accepted
            }
            // Headers and body go out in separate writes; Nagle's algorithm would hold the body back for the
            // client's delayed acknowledgement on every keep-alive request.
            socket.set_option(tcp::no_delay{true}, ec);
            // Not awaited, so the loop goes straight back to accepting while this connection is
            // served. Ids start at 1.
            net::co_spawn(io_, detail::serve_connection(std::move(socket), ++next_id, context_), report_exception);
        }
    }

    // Declared so that the io context, destroyed before them, still finds alive everything its pending coroutines
    // refer to.
    bool https_;
    Routes routes_;
    Recorder recorder_;
    StaticFiles files_;
    // Null for plain HTTP, and so is the pointer that context_ gets from it; it must therefore be
    // declared before context_.
    std::unique_ptr<ssl::context> tls_;
    detail::ConnectionRegistry connections_;
    detail::ServerContext context_;
    // The hint 1 tells the io context that a single thread runs it.
    net::io_context io_{1};
    // Declared after io_, which it is built on, and so destroyed before it.
    tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::future<void> stopped_;
    std::thread thread_;
};

HttpTestServer::HttpTestServer()
    : HttpTestServer{Options{}}
{}

HttpTestServer::HttpTestServer(Options options)
    : impl_{std::make_unique<Impl>(std::move(options))}
{}

// Defaulted here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that class.
HttpTestServer::~HttpTestServer() = default;

std::uint16_t HttpTestServer::port() const noexcept
{
    return impl_->port();
}

bool HttpTestServer::https() const noexcept
{
    return impl_->https();
}

std::string HttpTestServer::base_url() const
{
    return std::string{https() ? "https" : "http"} + "://127.0.0.1:" + std::to_string(port());
}

std::string HttpTestServer::url(std::string_view path) const
{
    return base_url() + std::string{path};
}

std::string HttpTestServer::localhost_url(std::string_view path) const
{
    return std::string{https() ? "https" : "http"} + "://localhost:" + std::to_string(port()) + std::string{path};
}

std::filesystem::path const& HttpTestServer::ca_file() const
{
    return shared_test_ca_file();
}

void HttpTestServer::serve(std::string path, Resource resource)
{
    impl_->routes().serve(std::move(path), std::move(resource));
}

void HttpTestServer::on_request(std::string path, RequestHook hook)
{
    impl_->routes().on_request(std::move(path), std::move(hook));
}

void HttpTestServer::on_any_request(RequestHook hook)
{
    impl_->routes().on_any_request(std::move(hook));
}

void HttpTestServer::remove(std::string_view path)
{
    impl_->routes().remove(path);
}

void HttpTestServer::serve_redirect_chain(std::string const& first,
                                          std::size_t hops,
                                          std::string const& target,
                                          unsigned status)
{
    // With first "/a", 3 hops and target "/b", the paths are "/a", "/a-1" and "/a-2". The loop
    // links each to the next and the last, hop 2, to "/b". With 0 hops nothing is served, not even
    // first.
    auto const hop_path = [&first](std::size_t hop) { return hop == 0 ? first : first + '-' + std::to_string(hop); };
    for (auto hop = std::size_t{0}; hop < hops; ++hop) {
        auto const location = hop + 1 == hops ? target : hop_path(hop + 1);
        serve(hop_path(hop), Resource::redirect(location, status));
    }
}

std::vector<RecordedRequest> HttpTestServer::requests() const
{
    return impl_->recorder().requests();
}

std::vector<RecordedRequest> HttpTestServer::requests_for(std::string_view path) const
{
    // requests() returns by value, so erasing here leaves the server's records as they are.
    auto all = requests();
    std::erase_if(all, [path](RecordedRequest const& request) { return request.path() != path; });
    return all;
}

std::optional<RecordedRequest> HttpTestServer::last_request(std::string_view path) const
{
    auto matching = requests_for(path);
    if (matching.empty()) {
        return std::nullopt;
    }
    // The vector is a local copy, so its last element can be moved out.
    return std::move(matching.back());
}

std::size_t HttpTestServer::request_count(std::string_view path) const
{
    return impl_->recorder().request_count(path);
}

std::size_t HttpTestServer::open_connections() const
{
    return impl_->recorder().open_connections();
}

std::size_t HttpTestServer::peak_connections() const
{
    return impl_->recorder().peak_connections();
}

std::size_t HttpTestServer::peak_answers() const
{
    return impl_->recorder().peak_answers();
}

std::size_t HttpTestServer::accepted_connections() const
{
    return impl_->recorder().accepted_connections();
}

void HttpTestServer::reset_records()
{
    impl_->recorder().reset();
}

// Blocks the calling thread, so a hook must not use it: hooks occupy the io thread that has to
// receive the awaited requests.
bool HttpTestServer::wait_for_requests(std::string_view path,
                                       std::size_t count,
                                       std::chrono::milliseconds timeout) const
{
    return impl_->recorder().wait_for_requests(path, count, timeout);
}

bool HttpTestServer::wait_for_open_connections(std::size_t count, std::chrono::milliseconds timeout) const
{
    return impl_->recorder().wait_for_open_connections(count, timeout);
}

} // namespace corvantile::test
