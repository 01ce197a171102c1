#include "core/runtime/broadcast.hpp"

#include "tests/support/run_async.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <thread>
#include <vector>

namespace corvantile::test {

using runtime::Broadcast;
using runtime::BroadcastClosed;
using runtime::BroadcastLagged;
using runtime::BroadcastReceived;

namespace asio = boost::asio;

template<class T>
T value_of(BroadcastReceived<T> const& received)
{
    EXPECT_EQ(received.index(), 0U) << "expected an event";
    return std::get<0>(received);
}

TEST(BroadcastTest, SendWithoutReceiverIsDroppedQuietly)
{
    Broadcast<int> tx{4};
    EXPECT_EQ(tx.send(1), 0U);
    auto rx = tx.subscribe();
    EXPECT_EQ(rx.try_recv(), std::nullopt) << "an event sent before subscribing must not be seen";
    EXPECT_EQ(tx.send(2), 1U);
    EXPECT_EQ(value_of(*rx.try_recv()), 2);
}

TEST(BroadcastTest, ReceiverTooFarBehindIsToldExactlyHowManyItLost)
{
    asio::io_context io;
    Broadcast<int> tx{1024};
    auto rx = tx.subscribe();
    for (int i = 0; i < 1100; ++i) {
        tx.send(i);
    }
    auto const received = run_async(io, [&]() -> asio::awaitable<std::vector<BroadcastReceived<int>>> {
        std::vector<BroadcastReceived<int>> out;
        out.push_back(co_await rx.recv());
        out.push_back(co_await rx.recv());
        out.push_back(co_await rx.recv());
        co_return out;
    }());
    ASSERT_EQ(received.size(), 3U);
    EXPECT_EQ(std::get<BroadcastLagged>(received[0]).skipped, 76U);
    EXPECT_EQ(value_of(received[1]), 76) << "continues with the oldest event still held";
    EXPECT_EQ(value_of(received[2]), 77);
}

TEST(BroadcastTest, EveryReceiverGetsEveryEventOnceInOrderAcrossThreads)
{
    static auto constexpr Events = 5000;
    asio::thread_pool pool{4};
    // Room for every event: this test is about order and delivery, not lag.
    Broadcast<int> tx{Events};
    std::vector<runtime::BroadcastReceiver<int>> receivers;
    receivers.push_back(tx.subscribe());
    receivers.push_back(tx.subscribe());

    // A plain function, not a capturing lambda: the coroutine outlives the loop iteration.
    auto const collect = [](runtime::BroadcastReceiver<int>& rx) -> asio::awaitable<std::vector<int>> {
        std::vector<int> events;
        for (;;) {
            auto received = co_await rx.recv();
            if (std::holds_alternative<BroadcastClosed>(received)) {
                co_return events;
            }
            events.push_back(std::get<int>(received));
        }
    };
    std::vector<std::future<std::vector<int>>> seen;
    for (auto& rx : receivers) {
        seen.push_back(asio::co_spawn(pool, collect(rx), asio::use_future));
    }
    {
        auto sender = std::move(tx);
        for (int i = 0; i < Events; ++i) {
            sender.send(i);
        }
    } // the last sender goes: receivers drain and then see closed

    for (auto& future : seen) {
        auto const events = future.get();
        ASSERT_EQ(events.size(), static_cast<std::size_t>(Events));
        for (int i = 0; i < Events; ++i) {
            ASSERT_EQ(events[static_cast<std::size_t>(i)], i);
        }
    }
}

TEST(BroadcastTest, ClosedOnlyAfterDrainingWhatIsHeld)
{
    auto tx = std::make_unique<Broadcast<int>>(8);
    auto copy = std::make_unique<Broadcast<int>>(*tx);
    auto rx = tx->subscribe();
    tx->send(1);
    tx.reset();
    EXPECT_EQ(value_of(*rx.try_recv()), 1);
    EXPECT_EQ(rx.try_recv(), std::nullopt) << "a sender copy is still alive";
    copy->send(2);
    copy.reset();
    EXPECT_EQ(value_of(*rx.try_recv()), 2);
    EXPECT_TRUE(std::holds_alternative<BroadcastClosed>(*rx.try_recv()));
}

TEST(BroadcastTest, WaitingReceiverWakesOnSendAndOnCancellation)
{
    asio::io_context io;
    Broadcast<int> tx{8};
    auto rx = tx.subscribe();
    auto const got = run_async(io, [&]() -> asio::awaitable<int> {
        asio::post(io, [&] { tx.send(42); });
        co_return std::get<int>(co_await rx.recv());
    }());
    EXPECT_EQ(got, 42);

    asio::cancellation_signal cancel;
    bool aborted = false;
    auto wait_then_record_abort = [&]() -> asio::awaitable<void> {
        try {
            co_await rx.recv();
        } catch (boost::system::system_error const& e) {
            aborted = e.code() == asio::error::operation_aborted;
        }
    };
    asio::co_spawn(io, wait_then_record_abort(), asio::bind_cancellation_slot(cancel.slot(), asio::detached));
    io.restart();
    io.poll();
    cancel.emit(asio::cancellation_type::terminal);
    io.poll();
    EXPECT_TRUE(aborted);
    tx.send(7);
    EXPECT_EQ(value_of(*rx.try_recv()), 7) << "the cancelled wait must not have consumed anything";
}

} // namespace corvantile::test
