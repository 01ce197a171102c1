/*
 * Drives one blocking HTTP/1.1 connection over Asio by starting each asynchronous step and running
 * a private io_context until it finishes or its time is up. Construction connects to loopback,
 * then optionally opens a CONNECT tunnel, then optionally starts TLS, in that order because each
 * layer runs over the one before. Later requests write through whichever stream is active and
 * parse one answer from it. The socket and the read buffer are shared by all these steps. Setup
 * failures throw, while failures during a request come back inside the ClientResponse.
 */
#include "tests/support/http_test_server_test_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace corvantile::test {
namespace {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

bool same_name(std::string_view a, std::string_view b)
{
    // The four-iterator form of equal also compares lengths, so "Host" does not match "Hos". The
    // casts are needed because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool has_header(HeaderList const& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [name](auto const& header) { return same_name(header.first, name); });
}

} // namespace

std::optional<std::string> ClientResponse::header(std::string_view name) const
{
    // With repeated headers the first one wins. A header that is present but empty gives an empty
    // string, not nullopt.
    auto const found =
        std::find_if(headers.begin(), headers.end(), [name](auto const& h) { return same_name(h.first, name); });
    if (found == headers.end()) {
        return std::nullopt;
    }
    return found->second;
}

class TestClient::Impl
{
public:
    explicit Impl(ClientOptions options)
        : options_{std::move(options)}
    {
        // With port 8443 and proxy_port 3128 the socket connects to 3128, and 8443 appears only in
        // the CONNECT request and the Host header.
        auto const target_port = options_.proxy_port.value_or(options_.port);
        if (auto const ec = run([&](auto handler) {
                socket_.async_connect(tcp::endpoint{net::ip::address_v4::loopback(), target_port}, handler);
            });
            ec) {
            throw std::runtime_error{"connect: " + ec.message()};
        }
        // Without Nagle's algorithm small writes leave at once. A failure here costs only latency,
        // so it is ignored.
        auto ignored = error_code{};
        socket_.set_option(tcp::no_delay{true}, ignored);
        if (options_.proxy_port) {
            open_tunnel();
        }
        if (options_.tls) {
            start_tls();
        }
    }

    ClientResponse request(std::string_view method,
                           std::string_view target,
                           HeaderList const& headers,
                           std::chrono::milliseconds timeout)
    {
        // The body stays empty and no Content-Length is added; a caller who wants one passes it in
        // `headers`.
        auto request = http::request<http::string_body>{};
        request.method_string(method);
        request.target(target);
        request.version(11);
        if (!has_header(headers, "Host")) {
            request.set(http::field::host, options_.host + ':' + std::to_string(options_.port));
        }
        // insert keeps repeated names as separate fields, where set would replace the earlier
        // value.
        for (auto const& [name, value] : headers) {
            request.insert(name, value);
        }
        // The deadline covers the write alone and read_response starts a new one, so a 5 s timeout
        // allows up to about 10 s in total.
        auto const ec =
            run([&](auto handler) { with_stream([&](auto& stream) { http::async_write(stream, request, handler); }); },
                timeout);
        if (ec) {
            return ClientResponse{.status = 0,
                                  .headers = {},
                                  .body = {},
                                  .complete = false,
                                  .timed_out = ec == net::error::timed_out,
                                  .error = "write: " + ec.message()};
        }
        // The comparison is case-sensitive, as HTTP methods are.
        return read_response(method == "HEAD", timeout);
    }

    ClientResponse send_raw(std::string_view bytes, std::chrono::milliseconds timeout)
    {
        auto const ec = run(
            [&](auto handler) {
                with_stream(
                    [&](auto& stream) { net::async_write(stream, net::buffer(bytes.data(), bytes.size()), handler); });
            },
            timeout);
        if (ec) {
            return ClientResponse{.status = 0,
                                  .headers = {},
                                  .body = {},
                                  .complete = false,
                                  .timed_out = ec == net::error::timed_out,
                                  .error = "write: " + ec.message()};
        }
        // The bytes are not inspected, so the answer is read as one that may carry a body, even if
        // they spell a HEAD request.
        return read_response(false, timeout);
    }

private:
    // Runs one asynchronous operation to completion or until the deadline, when it is cancelled.
    template<class Start>
    error_code run(Start start, std::chrono::milliseconds timeout = std::chrono::seconds{5})
    {
        // Stays empty until the handler runs, which tells a timeout apart from an operation that
        // finished with an error.
        auto result = std::optional<error_code>{};
        // The trailing pack swallows extra results such as the byte count or endpoint, so one
        // handler fits connect, handshake, read and write.
        start([&result](error_code ec, auto&&...) { result = ec; });
        // The previous run left the context stopped when it ran out of work; without a restart
        // run_for would return at once.
        io_.restart();
        io_.run_for(timeout);
        if (!result) {
            auto ignored = error_code{};
            socket_.cancel(ignored);
            // The cancelled operation must still be drained: its handler refers to `result`, and
            // the operation itself to the caller's request or parser, all of which die when these
            // functions return.
            io_.restart();
            io_.run();
            return net::error::timed_out;
        }
        return *result;
    }

    // The operation is compiled for both stream types, so it has to be a generic callable. Once
    // start_tls has set tls_, requests go through it.
    template<class Operation>
    void with_stream(Operation operation)
    {
        if (tls_) {
            operation(*tls_);
        } else {
            operation(socket_);
        }
    }

    ClientResponse read_response(bool head, std::chrono::milliseconds timeout)
    {
        auto parser = http::response_parser<http::string_body>{};
        // Lifts Beast's default body limit, which would otherwise fail a large answer.
        parser.body_limit(boost::none);
        // An answer to HEAD may announce a Content-Length without sending a body; unless told to
        // skip it, the parser would wait for those bytes until the deadline.
        parser.skip(head);
        auto const ec = run(
            [&](auto handler) {
                with_stream([&](auto& stream) { http::async_read(stream, buffer_, parser, handler); });
            },
            timeout);
        auto response = ClientResponse{};
        // Checked even after an error, so an answer cut off in its body still reports its status,
        // headers and the bytes that came.
        if (parser.is_header_done()) {
            auto const& message = parser.get();
            response.status = message.result_int();
            for (auto const& field : message) {
                response.headers.emplace_back(std::string{field.name_string()}, std::string{field.value()});
            }
            response.body = message.body();
        }
        response.complete = !ec && parser.is_done();
        response.timed_out = ec == net::error::timed_out;
        if (ec) {
            response.error = ec.message();
        }
        return response;
    }

    void open_tunnel()
    {
        // Names the target server, not the proxy, and always by address, whatever options_.host
        // says.
        auto const authority = "127.0.0.1:" + std::to_string(options_.port);
        auto request = http::request<http::empty_body>{http::verb::connect, authority, 11};
        request.set(http::field::host, authority);
        for (auto const& [name, value] : options_.proxy_headers) {
            request.insert(name, value);
        }
        // Uses socket_ directly, since the proxy exchange is in plain text and comes before any
        // TLS.
        if (auto const ec = run([&](auto handler) { http::async_write(socket_, request, handler); }); ec) {
            throw std::runtime_error{"CONNECT: " + ec.message()};
        }
        // The answer to CONNECT has no body whatever its headers say: the tunnel starts right after them.
        auto parser = http::response_parser<http::empty_body>{};
        parser.skip(true);
        if (auto const ec = run([&](auto handler) { http::async_read(socket_, buffer_, parser, handler); }); ec) {
            throw std::runtime_error{"CONNECT answer: " + ec.message()};
        }
        // Any other status ends construction, e.g. a proxy that wants credentials gives "CONNECT
        // answered 407".
        if (parser.get().result_int() != 200) {
            throw std::runtime_error{"CONNECT answered " + std::to_string(parser.get().result_int())};
        }
    }

    void start_tls()
    {
        // Has to precede the creation of the stream, which copies the verify mode from the
        // context.
        tls_context_.set_verify_mode(ssl::verify_peer);
        tls_context_.load_verify_file(options_.ca_file.string());
        tls_ = std::make_unique<ssl::stream<tcp::socket&>>(socket_, tls_context_);
        tls_->set_verify_callback(ssl::host_name_verification{options_.host});
        // SNI carries host names, not IP literals, so the default address is left out; the name
        // check above still applies to it.
        if (options_.host != "127.0.0.1" &&
            SSL_ctrl(tls_->native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                     const_cast<char*>(options_.host.c_str())) != 1) {
            throw std::runtime_error{"cannot set the TLS server name"};
        }
        if (auto const ec = run([&](auto handler) { tls_->async_handshake(ssl::stream_base::client, handler); }); ec) {
            throw std::runtime_error{"TLS handshake: " + ec.message()};
        }
    }

    // Declaration order matters: tls_ refers to socket_ and socket_ to io_, and members are
    // destroyed in reverse.
    ClientOptions options_;
    net::io_context io_{1};
    tcp::socket socket_{io_};
    ssl::context tls_context_{ssl::context::tls_client};
    std::unique_ptr<ssl::stream<tcp::socket&>> tls_;
    // Kept between reads because one read may take in bytes beyond the current answer, which the
    // next parse then starts from.
    beast::flat_buffer buffer_;
};

TestClient::TestClient(ClientOptions options)
    : impl_{std::make_unique<Impl>(std::move(options))}
{}

// Defaulted here, where Impl is complete, as unique_ptr needs to delete it. A move hands over only
// the pointer, so the references between Impl's members stay valid.
TestClient::~TestClient() = default;
TestClient::TestClient(TestClient&&) noexcept = default;
TestClient& TestClient::operator=(TestClient&&) noexcept = default;

ClientResponse TestClient::request(std::string_view method,
                                   std::string_view target,
                                   HeaderList const& headers,
                                   std::chrono::milliseconds timeout)
{
    return impl_->request(method, target, headers, timeout);
}

ClientResponse TestClient::send_raw(std::string_view bytes, std::chrono::milliseconds timeout)
{
    return impl_->send_raw(bytes, timeout);
}

ClientResponse fetch(std::uint16_t port, std::string_view target, HeaderList const& headers, std::string_view method)
{
    // The temporary client closes its connection at the end of this statement; the response owns
    // its data. A failed connect throws instead of returning a response.
    return TestClient{ClientOptions{.port = port}}.request(method, target, headers);
}

} // namespace corvantile::test
