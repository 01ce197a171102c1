/*
 * Tests the speed and time-left arithmetic of ProgressMeter and the reporter coroutine built
 * around it, on a clock moved by hand so that the numbers are exact. The meter tests call
 * measure() directly. The reporter tests spawn the coroutine with start(), then let cycle() add
 * bytes, move the clock and run the io_context until nothing is ready. Events are collected with
 * drain(), while saves arrive through a callback that records them.
 */
#include "core/engine/progress_meter.hpp"
#include "core/engine/progress_reporter.hpp"

#include "tests/support/manual_clock.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <vector>

namespace corvantile::test {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using engine::ProgressMeter;
using types::event::DownloadProgress;

TEST(ProgressMeterTest, SteadyRateApproachesItFromBelow)
{
    ManualClock clock;
    ProgressMeter meter{0, clock.now()};
    std::vector<std::uint64_t> speeds;
    for (std::uint64_t second = 1; second <= 4; ++second) {
        clock.advance(1s);
        speeds.push_back(meter.measure(second * 1000, clock.now(), std::nullopt).speed);
    }
    // Each sample moves the speed 15 % of the way towards 1000 B/s: 150, then 277.5, 385.9 and
    // 477.99, with the fraction cut off.
    EXPECT_EQ(speeds, (std::vector<std::uint64_t>{150, 277, 385, 477}));
}

TEST(ProgressMeterTest, TimeLeftTable)
{
    struct Case
    {
        char const* name;
        std::uint64_t bytes_in_first_second;
        std::optional<std::uint64_t> total;
        std::optional<std::uint64_t> eta;
    };
    // The first sample of 1000 B/s gives a speed of 150. In the third case 2199 - 1000 = 1199
    // bytes are left, and 1199 / 150 = 7.99 becomes 7. In the last one the count exceeds the size,
    // where a plain unsigned subtraction would wrap to a huge time.
    Case const cases[] = {
        {"unknown size has no time left", 1000, std::nullopt, std::nullopt},
        {"no speed yet has no time left", 0, 10'000, std::nullopt},
        {"whole seconds rounded down", 1000, 1000 + 150 * 7 + 149, 7},
        {"more than the size means nothing left", 2000, 1000, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ProgressMeter meter{0, clock.now()};
        clock.advance(1s);
        EXPECT_EQ(meter.measure(c.bytes_in_first_second, clock.now(), c.total).eta, c.eta);
    }
}

TEST(ProgressMeterTest, ClockGoingBackwardsGivesAZeroSample)
{
    ManualClock clock;
    auto const start = clock.now();
    // The meter starts one second after the time it is then asked to measure at, so the elapsed
    // time is negative.
    ProgressMeter meter{0, start + 1s};
    EXPECT_EQ(meter.measure(5000, start, 10'000).speed, 0U);
}

class ProgressReporterTest : public ::testing::Test
{
protected:
    asio::io_context io;
    ManualClock clock;
    runtime::Broadcast<types::CoreEvent> events{64};
    runtime::BroadcastReceiver<types::CoreEvent> receiver = events.subscribe();
    std::shared_ptr<engine::DownloadControl> control = std::make_shared<engine::DownloadControl>();
    std::vector<std::uint64_t> saves;
    bool ended = false;

    void start(std::optional<std::uint64_t> total)
    {
        auto context = engine::ProgressReporterContext{
            types::Uuid{}, total, control, events, &clock, [this](std::uint64_t downloaded) -> asio::awaitable<void> {
                saves.push_back(downloaded);
                co_return;
            }};
        asio::co_spawn(io, run_and_mark_end(std::move(context)), asio::detached);
        // Brings the reporter to its first wait, so the first cycle() finds it already sleeping on
        // the clock.
        settle();
    }

    asio::awaitable<void> run_and_mark_end(engine::ProgressReporterContext context)
    {
        // `context` is a parameter by value, so it lives in the coroutine's frame after start()
        // has returned.
        co_await engine::run_progress_reporter(std::move(context));
        ended = true;
    }

    // One reporting cycle during which `bytes` more arrive.
    void cycle(std::uint64_t bytes)
    {
        control->byte_counter += bytes;
        clock.advance(500ms);
        settle();
    }

    void settle()
    {
        // A context that ran out of work is stopped, and poll() would then run nothing until
        // restart().
        io.restart();
        io.poll();
    }

    std::vector<DownloadProgress> drain()
    {
        std::vector<DownloadProgress> out;
        while (auto received = receiver.try_recv()) {
            // std::get throws on anything but a progress event, so an unexpected event or a lag
            // notice fails the test.
            out.push_back(std::get<DownloadProgress>(std::get<types::CoreEvent>(*received)));
        }
        return out;
    }
};

TEST_F(ProgressReporterTest, OneEventPerCycleAndASaveEveryFiveSeconds)
{
    start(100'000);
    for (int i = 0; i < 10; ++i) {
        cycle(500); // a steady 1000 B/s
    }
    auto const progress = drain();
    ASSERT_EQ(progress.size(), 10U);
    // 500 bytes in half a second are 1000 B/s too, and smoothing goes by sample, so the speeds
    // match those of the one-second samples above.
    EXPECT_EQ(progress[0].speed, 150U);
    EXPECT_EQ(progress[1].speed, 277U);
    EXPECT_EQ(progress[9].downloaded, 5000U);
    EXPECT_EQ(progress[9].total, 100'000U);
    EXPECT_EQ(progress[9].eta, (100'000U - 5000U) / progress[9].speed);
    EXPECT_EQ(saves, (std::vector<std::uint64_t>{5000})) << "one save, at the cycle that reached 5 s";
}

TEST_F(ProgressReporterTest, PauseSendsNothingAndRestartsTheMeasurement)
{
    start(std::nullopt);
    cycle(500);
    control->pause_flag = true;
    for (int i = 0; i < 4; ++i) {
        cycle(i == 0 ? 700 : 0); // bytes that arrive as the pause begins are not measured
    }
    control->pause_flag = false;
    cycle(1000); // 2000 B/s over the first cycle after the pause
    auto const progress = drain();
    ASSERT_EQ(progress.size(), 2U);
    // 1000 bytes in 0.5 s are 2000 B/s, and 15 % of that is 300. Keeping the old speed of 150
    // would give 427, and counting the 700 paused bytes as well would give even more.
    EXPECT_EQ(progress[1].speed, 300U);
    EXPECT_EQ(progress[1].total, std::nullopt);
    EXPECT_EQ(progress[1].eta, std::nullopt);
}

TEST_F(ProgressReporterTest, CancelDuringASleepGivesOneMoreEventThenEndsWithoutSaving)
{
    start(10'000);
    cycle(100);
    // The flag is set in mid-sleep, so the reporter notices it after that sleep has ended and its
    // event has gone out.
    control->cancel_flag = true;
    EXPECT_FALSE(ended);
    cycle(100);
    EXPECT_TRUE(ended);
    EXPECT_EQ(drain().size(), 2U);
    EXPECT_TRUE(saves.empty()) << "a reporter that lived less than 5 s never writes";
}

} // namespace corvantile::test
