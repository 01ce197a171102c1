/*
 * Tests a hand-moved clock and an interval built on it without waiting out the long durations.
 * Coroutines sleep on the clock or await ticks and write what happened into locals of the test,
 * while the test alternates between moving the clock and running the io_context by hand. Later
 * polls are preceded by restart(), because an io_context that ran out of work stays stopped and
 * would run nothing.
 */
#include "core/runtime/interval.hpp"

#include "tests/support/manual_clock.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <string>

namespace corvantile::test {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(ManualClockTest, SleepEndsOnlyWhenTheClockIsAdvancedFarEnough)
{
    asio::io_context io;
    ManualClock clock;
    std::string woke;
    auto sleeper = [&](std::chrono::seconds duration, char name) -> asio::awaitable<void> {
        co_await clock.sleep_for(duration);
        woke += name;
    };
    asio::co_spawn(io, sleeper(5s, 'b'), asio::detached);
    asio::co_spawn(io, sleeper(2s, 'a'), asio::detached);
    io.run_for(50ms);
    EXPECT_EQ(woke, "") << "no real time may end a manual sleep";
    EXPECT_EQ(clock.sleepers(), 2U);

    // One millisecond short of the 2 s deadline, so nobody wakes. The next advance puts the clock
    // at 11.999 s, past both 2 s and 5 s; 'b' was spawned first, so "ab" shows that wake-ups
    // follow deadlines and not spawn order.
    clock.advance(1999ms);
    io.restart();
    io.poll();
    EXPECT_EQ(woke, "");
    clock.advance(10s);
    io.restart();
    io.poll();
    EXPECT_EQ(woke, "ab") << "earliest deadline first";
}

TEST(ManualClockTest, CancelledSleepEndsWithoutTheClockMoving)
{
    asio::io_context io;
    ManualClock clock;
    asio::cancellation_signal cancel;
    bool aborted = false;
    auto sleep_or_record_abort = [&]() -> asio::awaitable<void> {
        try {
            co_await clock.sleep_for(1h);
        } catch (boost::system::system_error const&) {
            aborted = true;
        }
    };
    asio::co_spawn(io, sleep_or_record_abort(), asio::bind_cancellation_slot(cancel.slot(), asio::detached));
    io.poll();
    cancel.emit(asio::cancellation_type::terminal);
    io.restart();
    io.poll();
    EXPECT_TRUE(aborted);
    EXPECT_EQ(clock.sleepers(), 0U);
}

TEST(IntervalTest, FirstTickAtOnceThenOnScheduleWithBurstCatchUp)
{
    asio::io_context io;
    ManualClock clock;
    runtime::Interval interval{clock, 500ms};
    auto const start = clock.now();
    std::vector<std::chrono::milliseconds> ticks;
    auto record_ticks = [&]() -> asio::awaitable<void> {
        for (;;) {
            // tick() yields the time the tick was due, not the time it was delivered, which is why
            // the late ticks at 2100 ms are still recorded as 1000, 1500 and 2000.
            auto const due = co_await interval.tick();
            ticks.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(due - start));
        }
    };
    asio::co_spawn(io, record_ticks(), asio::detached);
    auto settle = [&] {
        io.restart();
        io.poll();
    };
    settle();
    EXPECT_EQ(ticks, (std::vector<std::chrono::milliseconds>{0ms}));
    clock.advance(499ms);
    settle();
    EXPECT_EQ(ticks.size(), 1U);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(ticks.back(), 500ms);
    clock.advance(1600ms); // now at 2100 ms: the ticks due at 1000, 1500 and 2000 ms come at once
    settle();
    EXPECT_EQ(ticks, (std::vector<std::chrono::milliseconds>{0ms, 500ms, 1000ms, 1500ms, 2000ms}));
    io.stop();
}

} // namespace corvantile::test
