/*
 * Tests an end signal that coroutines can wait for. A helper coroutine waits and appends to a
 * shared string how its wait ended, so the string shows both the outcome and the order of the
 * wake-ups. The tests poll the io_context by hand after each step: waiters are first brought to
 * their wait, then the signal or a cancellation is sent, then the handlers run.
 */
#include "core/runtime/run_end.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

#include <string>

namespace corvantile::test {

namespace asio = boost::asio;

namespace {

// Waits for `end` and records how the wait ended under `name`.
asio::awaitable<void> wait_and_record(runtime::RunEnd& end, std::string name, std::string& events)
{
    // The name is taken by value because the coroutine runs on after the call, when a temporary
    // string is gone; `end` and `events` are references and must outlive the wait.
    try {
        co_await end.wait();
        events += name + "-ended;";
    } catch (boost::system::system_error const& error) {
        events += name + (error.code() == asio::error::operation_aborted ? "-aborted;" : "-other;");
    }
}

} // namespace

TEST(RunEndTest, SignalWakesEveryWaiterAndLaterWaitsEndAtOnce)
{
    asio::io_context io;
    runtime::RunEnd end;
    std::string events;
    asio::co_spawn(io, wait_and_record(end, "a", events), asio::detached);
    asio::co_spawn(io, wait_and_record(end, "b", events), asio::detached);
    io.poll();
    EXPECT_EQ(events, "") << "no wait may end before the signal";

    end.signal();
    io.restart();
    io.poll();
    EXPECT_EQ(events, "a-ended;b-ended;");

    // The signal stays set, so a wait that begins after it needs no second signal().
    asio::co_spawn(io, wait_and_record(end, "late", events), asio::detached);
    io.restart();
    io.poll();
    EXPECT_EQ(events, "a-ended;b-ended;late-ended;");
}

TEST(RunEndTest, ACancelledWaitThrowsAbortedAndLeavesTheOthersWaiting)
{
    asio::io_context io;
    runtime::RunEnd end;
    std::string events;
    asio::cancellation_signal cancel_first;
    asio::co_spawn(io, wait_and_record(end, "first", events),
                   asio::bind_cancellation_slot(cancel_first.slot(), asio::detached));
    asio::co_spawn(io, wait_and_record(end, "second", events), asio::detached);
    io.poll();

    cancel_first.emit(asio::cancellation_type::terminal);
    io.restart();
    io.poll();
    EXPECT_EQ(events, "first-aborted;");

    end.signal();
    io.restart();
    io.poll();
    EXPECT_EQ(events, "first-aborted;second-ended;");
}

} // namespace corvantile::test
