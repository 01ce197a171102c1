#include "apps/desktop/browser_server/ws_session.hpp"

#include "apps/desktop/browser_server/ws_messages.hpp"
#include "core/runtime/broadcast.hpp"
#include "types/unicode.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>

namespace corvantile::desktop::browser {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace asio::experimental::awaitable_operators;
using boost::system::error_code;

using WsStream = websocket::stream<beast::tcp_stream>;
using Outbound = asio::experimental::channel<void(error_code, std::string)>;
using CoreEventReceiver = runtime::BroadcastReceiver<types::CoreEvent>;

auto constexpr OutboundCapacity = std::size_t{128};
// What a session may hold queued for a client that does not read, whatever the size of its texts; past it the
// session is closed as a lagging one.
auto constexpr OutboundByteLimit = std::size_t{1024 * 1024};
// The client only ever sends pings; a larger message closes the session (1009) before it is buffered.
auto constexpr IncomingMessageLimit = std::size_t{64 * 1024};
auto constexpr HandshakeLimit = std::chrono::seconds(30);
// How long the close of a lagging session may take to be written before its connection is dropped.
auto constexpr LaggingCloseLimit = std::chrono::seconds(5);
// How often a forwarder waiting for room looks whether its session has fallen out of the core channel's window.
auto constexpr LagCheckInterval = std::chrono::milliseconds(100);

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

enum class Queued
{
    Yes,
    ChannelClosed,
    Lagged,
};

std::string_view text_of(beast::flat_buffer const& buffer)
{
    return {static_cast<char const*>(buffer.data().data()), buffer.size()};
}

// The texts waiting for the writer: at most OutboundCapacity of them, and their bytes counted here. Everything
// that touches it runs on the connection's strand.
struct Outbox
{
    // Built in place: a channel must not be moved once made.
    explicit Outbox(asio::any_io_executor const& executor)
        : channel{executor, OutboundCapacity}
    {}

    Outbound channel;
    std::size_t bytes = 0; // counted before a text is offered to the channel, so the writer never sees it first

    // Queues `text` when there is room at once; a text that finds none is dropped.
    void try_put(std::string text)
    {
        auto const size = text.size();
        bytes += size;
        if (!channel.try_send(error_code{}, std::move(text))) {
            bytes -= size;
        }
    }
};

asio::awaitable<void> ws_writer(WsStream& ws, Outbox& outbox)
{
    auto& outbound = outbox.channel;
    for (;;) {
        auto [received, text] = co_await outbound.async_receive(use_tuple);
        if (received) {
            break;
        }
        outbox.bytes -= text.size();
        ws.text(true);
        auto [sent, count] = co_await ws.async_write(asio::buffer(text), use_tuple);
        if (sent) {
            break;
        }
    }
    // Nothing will be sent any more: whoever waits for room learns it at once.
    outbound.close();
    outbound.cancel();
}

// Queues `text`, waiting for room while the channel is full, unless the session falls behind meanwhile or the
// texts it holds would grow past OutboundByteLimit.
asio::awaitable<Queued> queue_event(Outbox& outbox, CoreEventReceiver const& receiver, std::string text)
{
    if (outbox.bytes + text.size() > OutboundByteLimit) {
        co_return Queued::Lagged;
    }
    auto& outbound = outbox.channel;
    outbox.bytes += text.size();
    // try_send takes the text only when it queues it; otherwise the text is still whole for async_send below.
    if (outbound.try_send(error_code{}, std::move(text))) {
        co_return Queued::Yes;
    }
    if (!outbound.is_open()) {
        co_return Queued::ChannelClosed;
    }
    auto timer = asio::steady_timer{co_await asio::this_coro::executor};
    for (;;) {
        if (receiver.has_lagged()) {
            co_return Queued::Lagged;
        }
        timer.expires_after(LagCheckInterval);
        // Both results count: a send can complete in the same turn as the timer that cancels it, and sending the
        // text again then would deliver it twice.
        [[maybe_unused]] auto const [order, sent, waited] =
            // NOLINTNEXTLINE(bugprone-use-after-move): a failed try_send leaves the text whole
            co_await asio::experimental::make_parallel_group(outbound.async_send(error_code{}, text, asio::deferred),
                                                             timer.async_wait(asio::deferred))
                .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        if (!sent) {
            co_return Queued::Yes;
        }
        if (order[0] == 0) {
            co_return Queued::ChannelClosed;
        }
    }
}

asio::awaitable<void> drop_after(std::chrono::steady_clock::duration limit, beast::tcp_stream& connection)
{
    auto timer = asio::steady_timer{co_await asio::this_coro::executor, limit};
    auto [waited] = co_await timer.async_wait(use_tuple);
    if (!waited) {
        connection.close();
    }
}

asio::awaitable<void> send_close(WsStream& ws, websocket::close_code code)
{
    [[maybe_unused]] auto const [closed] = co_await ws.async_close(websocket::close_reason{code}, use_tuple);
}

asio::awaitable<void> close_lagging(WsStream& ws)
{
    co_await (send_close(ws, websocket::close_code::try_again_later) ||
              drop_after(LaggingCloseLimit, beast::get_lowest_layer(ws)));
}

asio::awaitable<void> ws_forward_events(WsStream& ws, CoreEventReceiver& receiver, Outbox& outbox)
{
    for (;;) {
        auto received = co_await receiver.recv();
        if (std::holds_alternative<runtime::BroadcastLagged>(received)) {
            co_await close_lagging(ws);
            co_return;
        }
        auto const* event = std::get_if<types::CoreEvent>(&received);
        if (event == nullptr) {
            co_return; // the core's channel closed
        }
        auto message = ws_event_message(*event);
        if (!message) {
            continue;
        }
        auto const queued = co_await queue_event(outbox, receiver, std::move(*message));
        if (queued == Queued::Lagged) {
            co_await close_lagging(ws);
        }
        if (queued != Queued::Yes) {
            co_return;
        }
    }
}

asio::awaitable<void> ws_read_loop(WsStream& ws, Outbox& outbox)
{
    auto buffer = beast::flat_buffer{};
    for (;;) {
        auto [read, count] = co_await ws.async_read(buffer, use_tuple);
        if (read) {
            break;
        }
        if (ws.got_text() && is_ping_text(text_of(buffer))) {
            // A reply that cannot be queued (the writer has ended) is dropped.
            outbox.bytes += PongText.size();
            [[maybe_unused]] auto const [queued] =
                co_await outbox.channel.async_send(error_code{}, std::string{PongText}, use_tuple);
        }
        buffer.consume(buffer.size());
    }
    // Ends a write the client is not reading, so that the writer and the forwarder stop at once.
    beast::get_lowest_layer(ws).close();
}

asio::awaitable<void> ws_session(WsStream& ws, std::shared_ptr<ServerState const> state)
{
    auto outbox = Outbox{co_await asio::this_coro::executor};
    auto receiver = state->core.subscribe();
    state.reset();
    // Beast answers a ping frame with a pong frame itself; the client also gets the payload back as text. The
    // callback runs inside a read and must not wait, so a payload that finds the channel full is dropped.
    ws.control_callback([&outbox](websocket::frame_type kind, beast::string_view payload) {
        if (kind == websocket::frame_type::ping) {
            outbox.try_put(types::to_valid_utf8(std::string_view{payload.data(), payload.size()}));
        }
    });
    co_await (ws_read_loop(ws, outbox) || (ws_writer(ws, outbox) && ws_forward_events(ws, receiver, outbox)));
    ws.control_callback();
}

} // namespace

asio::awaitable<void> handle_ws(beast::tcp_stream stream,
                                beast::http::request<beast::http::string_body> request,
                                std::shared_ptr<ServerState const> state,
                                std::optional<std::string> allowed_origin)
{
    stream.expires_never();
    auto ws = WsStream{std::move(stream)};
    ws.read_message_max(IncomingMessageLimit);
    ws.set_option(websocket::stream_base::timeout{HandshakeLimit, websocket::stream_base::none(), false});
    ws.set_option(
        websocket::stream_base::decorator([origin = std::move(allowed_origin)](websocket::response_type& response) {
            if (origin) {
                response.set(beast::http::field::access_control_allow_origin, *origin);
                response.set(beast::http::field::vary, "Origin");
            }
        }));
    auto [accepted] = co_await ws.async_accept(request, use_tuple);
    if (accepted) {
        co_return;
    }
    co_await ws_session(ws, std::move(state));
}

} // namespace corvantile::desktop::browser
