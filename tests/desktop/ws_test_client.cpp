/*
 * Drives one Boost.Beast WebSocket connection synchronously on top of asynchronous operations.
 * Connect, handshake, write, ping and read each start through Impl::run, which turns the
 * connection's own io_context until the handler has stored a result or the limit has passed.
 * Failures while connecting, writing or pinging become exceptions, while read reports them as
 * kinds of WsMessage. A timed-out operation closes the socket, so the client cannot be used after
 * it.
 */
#include "tests/desktop/ws_test_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <stdexcept>

namespace corvantile::test {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

} // namespace

class WsTestClient::Impl
{
public:
    explicit Impl(WsOptions const& options)
    {
        auto& socket = beast::get_lowest_layer(ws_).socket();
        // The socket is opened by hand because the receive buffer must be set before the
        // connection is made: TCP settles its window scaling during the handshake.
        socket.open(net::ip::tcp::v4());
        if (options.receive_buffer_bytes) {
            socket.set_option(net::socket_base::receive_buffer_size{*options.receive_buffer_bytes});
        }
        auto const endpoint = net::ip::tcp::endpoint{net::ip::address_v4::loopback(), options.port};
        if (auto const ec = run([&](auto handler) { socket.async_connect(endpoint, handler); }); ec) {
            throw std::runtime_error{"connect: " + ec.message()};
        }
        auto host = "127.0.0.1:" + std::to_string(options.port);
        for (auto const& [name, value] : options.headers) {
            if (name == "Host") {
                host = value;
            }
        }
        // The headers are copied into the decorator because the stream keeps it longer than
        // `options` lives.
        ws_.set_option(websocket::stream_base::decorator([headers = options.headers](websocket::request_type& r) {
            for (auto const& [name, value] : headers) {
                if (name != "Host") {
                    r.set(name, value);
                }
            }
        }));
        // Beast calls this while a read is in progress, so a Pong is recorded only once read()
        // runs. The payload view ends with the call, hence the copy.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong) {
                pongs_.emplace_back(payload.data(), payload.size());
            }
        });
        // The message carries the HTTP status rather than the error text, since handshake_status()
        // parses the number back out.
        if (auto const ec = run([&](auto handler) { ws_.async_handshake(response_, host, "/ws", handler); }); ec) {
            throw std::runtime_error{"handshake: " + std::to_string(response_.result_int())};
        }
    }

    [[nodiscard]] unsigned status() const { return response_.result_int(); }

    void write(std::string_view bytes, bool text)
    {
        ws_.text(text);
        if (auto const ec =
                run([&](auto handler) { ws_.async_write(net::buffer(bytes.data(), bytes.size()), handler); });
            ec) {
            throw std::runtime_error{"write: " + ec.message()};
        }
    }

    void ping(std::string_view payload)
    {
        if (auto const ec = run([&](auto handler) {
                ws_.async_ping(websocket::ping_data{payload.data(), payload.size()}, handler);
            });
            ec) {
            throw std::runtime_error{"ping: " + ec.message()};
        }
    }

    WsMessage read(std::chrono::milliseconds limit)
    {
        // async_read appends to the buffer, so the previous message must go first.
        buffer_.clear();
        auto const ec = run([&](auto handler) { ws_.async_read(buffer_, handler); }, limit);
        if (ec == net::error::timed_out) {
            return {WsMessage::Kind::TimedOut, {}};
        }
        if (ec == websocket::error::closed) {
            return {WsMessage::Kind::Closed, std::to_string(ws_.reason().code)};
        }
        if (ec) {
            return {WsMessage::Kind::Ended, ec.message()};
        }
        auto text = beast::buffers_to_string(buffer_.data());
        return {ws_.got_text() ? WsMessage::Kind::Text : WsMessage::Kind::Binary, std::move(text)};
    }

    std::vector<std::string> pongs_;

private:
    // Starts one operation and waits for its handler; an empty `result` afterwards means the limit
    // passed. restart() is needed each time because an io_context that ran out of work stays
    // stopped, and run_for would return at once.
    template<class Start>
    error_code run(Start start, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        auto result = std::optional<error_code>{};
        start([&result](error_code ec, auto&&...) { result = ec; });
        io_.restart();
        io_.run_for(limit);
        if (!result) {
            // The operation is abandoned with its connection: a WebSocket stream cannot go on after a cancel.
            beast::get_lowest_layer(ws_).socket().close();
            // The aborted handler still refers to the local `result`, so it must run before this
            // function returns.
            io_.restart();
            io_.run();
            return net::error::timed_out;
        }
        return *result;
    }

    // Declared before the stream so that it is destroyed after it.
    net::io_context io_{1};
    websocket::stream<beast::tcp_stream> ws_{io_};
    websocket::response_type response_;
    beast::flat_buffer buffer_;
};

WsTestClient::WsTestClient(WsOptions options)
    : impl_{std::make_unique<Impl>(options)}
{}

WsTestClient::~WsTestClient() = default;

unsigned WsTestClient::handshake_status(WsOptions options)
{
    try {
        // Success yields 101 from status(). "handshake: 403" yields 403, and an error with another
        // prefix, such as a failed connect, yields 0.
        return Impl{options}.status();
    } catch (std::runtime_error const& error) {
        auto const text = std::string_view{error.what()};
        auto const prefix = std::string_view{"handshake: "};
        return text.starts_with(prefix) ? static_cast<unsigned>(std::stoul(std::string{text.substr(prefix.size())}))
                                        : 0U;
    }
}

void WsTestClient::send_text(std::string_view text)
{
    impl_->write(text, true);
}

void WsTestClient::send_binary(std::string_view bytes)
{
    impl_->write(bytes, false);
}

void WsTestClient::send_ping(std::string_view payload)
{
    impl_->ping(payload);
}

WsMessage WsTestClient::read(std::chrono::milliseconds limit)
{
    return impl_->read(limit);
}

std::vector<std::string> WsTestClient::pongs() const
{
    return impl_->pongs_;
}

} // namespace corvantile::test
