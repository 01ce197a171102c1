/*
 * Checks a broadcast channel in which each receiver sees the events sent after it subscribed, is
 * told how many it lost, and sees the close once the last sender is gone and its backlog is
 * drained. Some tests use try_recv directly; the others park coroutines in recv and drive them by
 * polling an io_context or on a thread pool. Senders are moved or reset at chosen points because
 * their lifetime decides when the channel closes. Cancellation and shut-down are tested against
 * receivers that are already waiting.
 */
#include "core/runtime/broadcast.hpp"

#include "tests/support/run_async.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <future>
#include <memory>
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
    // A lag or close report fails here, and std::get then throws, which ends the test instead of
    // returning a made-up value.
    EXPECT_EQ(received.index(), 0U) << "expected an event";
    return std::get<0>(received);
}

TEST(BroadcastTest, SendWithoutReceiverIsDroppedQuietly)
{
    Broadcast<int> tx{4};
    // send returns the number of receivers it reached, zero here and one after the subscription.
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
    // 1100 events into room for 1024 push out the first 76, numbers 0 to 75. The loss is reported
    // once, in place of an event, and reading resumes at 76.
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
    // Filled completely before the coroutines start, because they hold references to the elements
    // and growing the vector could move them.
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
            // A lag report would make std::get throw, and the exception would surface from the
            // future in the test.
            events.push_back(std::get<int>(received));
        }
    };
    std::vector<std::future<std::vector<int>>> seen;
    for (auto& rx : receivers) {
        seen.push_back(asio::co_spawn(pool, collect(rx), asio::use_future));
    }
    {
        // Moving the sender into this scope ends it before the futures are read. Left in tx, it
        // would keep the channel open, the loops would not finish and get() would wait forever.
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
    // Both senders are on the heap so each can be destroyed at an exact point while the receiver
    // lives on.
    auto tx = std::make_unique<Broadcast<int>>(8);
    auto copy = std::make_unique<Broadcast<int>>(*tx);
    auto rx = tx->subscribe();
    tx->send(1);
    tx.reset();
    EXPECT_EQ(value_of(*rx.try_recv()), 1);
    // An empty result means nothing is held but the channel is open; a closed channel returns a
    // value holding BroadcastClosed instead.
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
        // Posted instead of called, so the event arrives after recv has suspended and the wake-up
        // is what gets tested.
        asio::post(io, [&] { tx.send(42); });
        co_return std::get<int>(co_await rx.recv());
    }());
    EXPECT_EQ(got, 42);

    asio::cancellation_signal cancel;
    bool aborted = false;
    // Kept in a named variable because the coroutine uses the lambda's captures for as long as it
    // runs.
    auto wait_then_record_abort = [&]() -> asio::awaitable<void> {
        try {
            co_await rx.recv();
        } catch (boost::system::system_error const& e) {
            aborted = e.code() == asio::error::operation_aborted;
        }
    };
    asio::co_spawn(io, wait_then_record_abort(), asio::bind_cancellation_slot(cancel.slot(), asio::detached));
    // The earlier run can leave the io_context stopped, and poll would then return without running
    // anything.
    io.restart();
    // Brings the coroutine to its wait, so the cancellation has something to interrupt; the second
    // poll lets it handle the error.
    io.poll();
    cancel.emit(asio::cancellation_type::terminal);
    io.poll();
    EXPECT_TRUE(aborted);
    tx.send(7);
    EXPECT_EQ(value_of(*rx.try_recv()), 7) << "the cancelled wait must not have consumed anything";
}

// One receiver's loop: counts what it gets until `rounds` events arrived or it is cancelled.
asio::awaitable<void> count_events(runtime::BroadcastReceiver<int>& rx, int rounds, int& got, bool& aborted)
{
    try {
        while (got < rounds) {
            // A lag or close report makes std::get throw a different exception, which this catch
            // does not take, so the count stays short and the test fails.
            std::get<int>(co_await rx.recv());
            ++got;
        }
    } catch (boost::system::system_error const& e) {
        aborted = e.code() == asio::error::operation_aborted;
    }
}

// Hundreds of waiters share one wait queue; cancelling some from the middle of it must leave the others waiting
// and woken on every send.
TEST(BroadcastTest, HundredsOfWaitingReceiversSurviveCancellationsAmongThemAndRepeatedSends)
{
    static auto constexpr Receivers = 256;
    static auto constexpr Rounds = 20;
    asio::io_context io;
    Broadcast<int> tx{64};
    std::vector<runtime::BroadcastReceiver<int>> receivers;
    for (int i = 0; i < Receivers; ++i) {
        receivers.push_back(tx.subscribe());
    }
    std::vector<asio::cancellation_signal> cancels(Receivers);
    std::vector<int> got(Receivers, 0);
    // A vector<bool> packs its elements and cannot hand out the bool references the coroutines
    // need. All flags start as false.
    auto aborted = std::make_unique<bool[]>(Receivers);
    for (int i = 0; i < Receivers; ++i) {
        auto const at = static_cast<std::size_t>(i);
        asio::co_spawn(io, count_events(receivers[at], Rounds, got[at], aborted[at]),
                       asio::bind_cancellation_slot(cancels[at].slot(), asio::detached));
    }
    // Parks all 256 coroutines in the wait queue before the first cancellation.
    io.poll();
    // Picks 1, 4, 7 and so on up to 253: 85 receivers spread through the queue, each with
    // neighbours that stay.
    auto const cancelled = [](int i) { return i % 3 == 1; };
    for (int i = 0; i < Receivers; ++i) {
        if (cancelled(i)) {
            cancels[static_cast<std::size_t>(i)].emit(asio::cancellation_type::terminal);
        }
    }
    io.poll();
    for (int round = 0; round < Rounds; ++round) {
        tx.send(round);
        // Lets the woken receivers take the event and wait again before the next send, so the
        // backlog stays at one event and no lag arises.
        io.poll();
    }
    for (int i = 0; i < Receivers; ++i) {
        auto const at = static_cast<std::size_t>(i);
        EXPECT_EQ(aborted[at], cancelled(i)) << i;
        EXPECT_EQ(got[at], cancelled(i) ? 0 : Rounds) << i;
    }
}

// Takes the receiver by value, so it lives in the coroutine's frame and is destroyed together with
// it.
asio::awaitable<void> wait_once(runtime::BroadcastReceiver<int> rx)
{
    co_await rx.recv();
}

// A runtime that shuts down destroys what is posted to it at once. When the last sender goes during that shut-down,
// the waiting receiver's coroutine (and the receiver in it) is destroyed from inside the wake-up, which must not
// hold the channel's lock by then.
TEST(BroadcastTest, LastSenderLeavingWhileTheRuntimeShutsDownDoesNotDeadlock)
{
    auto io = std::make_unique<asio::io_context>();
    Broadcast<int> tx{8};
    asio::co_spawn(asio::make_strand(*io), wait_once(tx.subscribe()), asio::detached);
    io->poll();
    // Still queued at shut-down: destroying it drops the last sender.
    asio::post(*io, [last = std::move(tx)] {});

    // Shared with the thread, which may outlive this test if it hangs.
    auto destroyed = std::make_shared<std::promise<void>>();
    auto done = destroyed->get_future();
    // Detached because joining a deadlocked thread would hang the test run; the timed wait below
    // turns that case into a failure. The thread takes over the io_context, since its destruction
    // is the step under test.
    std::thread{[runtime = io.release(), destroyed] {
        delete runtime;
        destroyed->set_value();
    }}.detach();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlocked";
}

} // namespace corvantile::test
