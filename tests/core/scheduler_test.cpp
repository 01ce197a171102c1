#include "core/queues/scheduler.hpp"

#include "core/core_parts.hpp"
#include "core/core_queue_mediator.hpp"

#include "core/runtime/async_mutex.hpp"
#include "core/runtime/time_zone.hpp"

#include "tests/core/queue_net_fixture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/wait_for.hpp"

#include <algorithm>
#include <atomic>

namespace corvantile::test {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using types::DownloadStatus;
using types::TimeOfDay;
using types::Weekday;

TimeOfDay time_of_day(unsigned hour, unsigned minute, unsigned second = 0, std::uint32_t nanosecond = 0)
{
    return TimeOfDay::from_hms(hour, minute, second, nanosecond).value();
}

std::chrono::nanoseconds since_midnight(unsigned hour, unsigned minute, unsigned second, std::uint32_t nanosecond = 0)
{
    return std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second} +
           std::chrono::nanoseconds{nanosecond};
}

auto const EveryDay =
    std::vector{Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu, Weekday::Fri, Weekday::Sat, Weekday::Sun};

types::Schedule schedule(std::optional<TimeOfDay> start,
                         std::optional<TimeOfDay> stop,
                         std::vector<Weekday> days = EveryDay,
                         bool enabled = true)
{
    return types::Schedule{.enabled = enabled, .start_time = start, .stop_time = stop, .days = std::move(days)};
}

struct MatchCase
{
    TimeOfDay at;
    std::chrono::nanoseconds now;
    bool matches;
};

TEST(ScheduleMatch, ATimeMatchesWithin30TruncatedSecondsAndNeverAcrossMidnight)
{
    auto const eight = time_of_day(8, 0);
    auto const cases = std::vector<MatchCase>{
        {eight, since_midnight(8, 0, 0), true},
        {eight, since_midnight(7, 59, 35), true},
        {eight, since_midnight(7, 59, 29, 500'000'000), true}, // -30.5 s truncates to -30
        {eight, since_midnight(7, 59, 29), false},
        {eight, since_midnight(8, 0, 30, 900'000'000), true},
        {eight, since_midnight(8, 0, 31), false},
        {time_of_day(23, 59, 50), since_midnight(0, 0, 10), false},
        {time_of_day(0, 0, 10), since_midnight(23, 59, 50), false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(core::schedule_time_matches(c.at, c.now), c.matches)
            << types::format_time_of_day(c.at) << " at " << c.now.count() << " ns";
    }
}

// A manual clock and a time zone, built before the core that uses them.
struct ManualLocalTime
{
    explicit ManualLocalTime(std::shared_ptr<runtime::TimeZone const> zone)
        : time_zone(std::move(zone))
    {}

    ManualClock clock;
    std::shared_ptr<runtime::TimeZone const> time_zone;
};

// The scheduler on a manual clock, by default in a zone five hours behind UTC without daylight saving time.
class SchedulerNet : protected ManualLocalTime, public QueueNetFixture
{
protected:
    explicit SchedulerNet(std::shared_ptr<runtime::TimeZone const> zone = runtime::fixed_offset_zone(-5h))
        : ManualLocalTime(std::move(zone))
        , QueueNetFixture([this](core::CoreContext& context) {
            context.clock = &clock;
            context.time_zone = time_zone;
        })
    {}

    // Runs one pass as a tick would at this local time on Monday 2024-07-01, or `days_later`.
    void pass_at(unsigned hour, unsigned minute, unsigned second, int days_later = 0)
    {
        using namespace std::chrono;
        auto const now = runtime::LocalTime{local_days{year{2024} / July / 1} + days{days_later},
                                            since_midnight(hour, minute, second), -5h};
        auto mediator = core::CoreQueueMediator{core()};
        run(core::CoreParts::of(core()).scheduler->scheduler_pass(mediator, now));
    }

    // Waits until the scheduler sleeps towards its next tick: the passes due so far are done. Only while no
    // download runs, as downloads sleep on the same clock.
    void wait_for_idle_scheduler()
    {
        ASSERT_TRUE(wait_for([&] { return clock.sleepers() == 1; })) << clock.sleepers() << " sleepers";
    }
};

class SchedulerBerlinNet : public SchedulerNet
{
protected:
    SchedulerBerlinNet()
        : SchedulerNet(runtime::named_time_zone("Europe/Berlin"))
    {}
};

TEST_F(SchedulerNet, APassStartsOrStopsAQueueButNeverBoth)
{
    auto const both = add_queue("Both at eight", 1, schedule(time_of_day(8, 0), time_of_day(8, 0)));

    pass_at(7, 59, 45);
    EXPECT_TRUE(queue_running(both.id));
    EXPECT_EQ(queue_started_events(both.id), 2U) << "the start's own and the scheduler's";
    EXPECT_EQ(queue_completed_events(both.id), 0U) << "not stopped in the pass that started it";

    pass_at(8, 0, 15);
    EXPECT_FALSE(queue_running(both.id));
    EXPECT_EQ(queue_completed_events(both.id), 1U);
    EXPECT_EQ(lines_containing("Scheduler: Starting queue 'Both at eight' at scheduled time 08:00:00"), 1U);
    EXPECT_EQ(lines_containing("Scheduler: Stopping queue 'Both at eight' at scheduled time 08:00:00"), 1U);
}

TEST_F(SchedulerNet, ARunningQueueIsNotStartedAgainAndAStoppedOneIsNotStopped)
{
    auto const running = add_queue("Running", 1, schedule(time_of_day(8, 0), std::nullopt));
    auto const idle = add_queue("Idle", 1, schedule(std::nullopt, time_of_day(8, 0)));
    mark_running(running.id);

    pass_at(8, 0, 0);

    EXPECT_EQ(queue_started_events(running.id), 0U);
    EXPECT_EQ(queue_completed_events(idle.id), 0U);
    EXPECT_EQ(lines_containing("Scheduler:"), 0U);
}

// Each tick of a time's window sees the queue as the user left it once the time has acted; the next day's
// occurrence acts again.
TEST_F(SchedulerNet, AStopOrStartByHandWinsOverTheScheduleUntilItsNextOccurrence)
{
    auto const morning = add_queue("Morning", 1, schedule(time_of_day(8, 0), time_of_day(9, 0)));

    pass_at(7, 59, 45);
    ASSERT_TRUE(queue_running(morning.id));
    run(core().stop_queue(morning.id));
    pass_at(8, 0, 15);
    EXPECT_FALSE(queue_running(morning.id)) << "the user's stop right after the scheduled start stands";

    mark_running(morning.id);
    pass_at(8, 59, 45);
    ASSERT_FALSE(queue_running(morning.id));
    mark_running(morning.id);
    pass_at(9, 0, 15);
    EXPECT_TRUE(queue_running(morning.id)) << "the user's start right after the scheduled stop stands";
    run(core().stop_queue(morning.id));

    pass_at(7, 59, 45, 1);
    EXPECT_TRUE(queue_running(morning.id)) << "the next day's start";
    pass_at(8, 59, 45, 1);
    EXPECT_FALSE(queue_running(morning.id)) << "the next day's stop";
    EXPECT_EQ(lines_containing("Scheduler: Starting queue 'Morning'"), 2U);
    EXPECT_EQ(lines_containing("Scheduler: Stopping queue 'Morning'"), 2U);
}

// The first tick comes at once and reads the local weekday and time: here Monday 20:00:10, while in UTC it is
// already Tuesday 01:00:10.
TEST_F(SchedulerNet, TheFirstTickComesAtOnceAndReadsTheLocalDayAndTime)
{
    clock.set_utc(monday_utc(25, 0, 10).to_sys());
    auto const evening = add_queue("Evening", 1, schedule(time_of_day(20, 0), std::nullopt, {Weekday::Mon}));
    auto const utc_tuesday = add_queue("UTC Tuesday", 1, schedule(time_of_day(1, 0), std::nullopt, {Weekday::Tue}));
    auto const no_days = add_queue("No days", 1, schedule(time_of_day(20, 0), std::nullopt, {}));
    auto const disabled = add_queue("Disabled", 1, schedule(time_of_day(20, 0), std::nullopt, EveryDay, false));

    core().start_tasks();

    EXPECT_TRUE(wait_for([&] { return queue_started_events(evening.id) == 2; }));
    wait_for_idle_scheduler();
    for (auto const& other : {utc_tuesday, no_days, disabled}) {
        EXPECT_FALSE(queue_running(other.id)) << other.name;
    }
    EXPECT_EQ(lines_containing("Starting queue scheduler"), 1U);
}

// Monday 07:59 in Berlin is 05:59 UTC in summer. The start at 08:00 comes with the tick at 07:59:30 (the window
// reaches 30 s back), the stop at 08:10 with the tick at 08:09:30; the queue's download runs in between.
TEST_F(SchedulerBerlinNet, StartsAndStopsAQueueOnItsScheduleInLocalTime)
{
    clock.set_utc(monday_utc(5, 59).to_sys());
    auto const morning =
        add_queue("Morning", 1, schedule(time_of_day(8, 0), time_of_day(8, 10), {Weekday::Mon, Weekday::Fri}));
    auto const utc_morning = add_queue("UTC morning", 1, schedule(time_of_day(6, 0), std::nullopt));
    server_.serve("/morning.bin", Resource::bytes(random_bytes(FileBytes, 31)).slow(SlowBytesPerSec));
    auto const download = add_download("/morning.bin", morning.id);

    core().start_tasks();
    wait_for_idle_scheduler();
    EXPECT_FALSE(queue_running(morning.id)) << "07:59:00 is a minute early";

    clock.advance(30s);
    ASSERT_TRUE(wait_for([&] { return queue_started_events(morning.id) == 2; }));
    EXPECT_TRUE(wait_for_status(download.id, DownloadStatus::Downloading));

    for (auto tick = 0; tick < 20; ++tick) {
        clock.advance(30s);
    }
    ASSERT_TRUE(wait_for_queue_completed(morning.id));
    wait_until_ended(download.id);
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Paused);
    EXPECT_FALSE(queue_running(morning.id));
    EXPECT_EQ(queue_started_events(utc_morning.id), 0U) << "06:00 is a UTC time, not a Berlin one";
    EXPECT_EQ(lines_containing("Scheduler: Stopping queue 'Morning' at scheduled time 08:10:00"), 1U);
}

// After a gap of ten minutes (a suspended machine) the missed ticks come one right after another, and each reads
// the current time: the start at 08:00 that passed meanwhile is not replayed, the one at 08:09 is taken.
TEST_F(SchedulerNet, LateTicksAfterAGapReadTheCurrentTime)
{
    clock.set_utc(monday_utc(12, 59).to_sys()); // 07:59 local
    auto const missed = add_queue("Missed", 1, schedule(time_of_day(8, 0), std::nullopt));
    auto const current = add_queue("Current", 1, schedule(time_of_day(8, 9), std::nullopt));
    core().start_tasks();
    wait_for_idle_scheduler();

    clock.advance(10min);
    wait_for_idle_scheduler();

    EXPECT_EQ(queue_started_events(missed.id), 0U);
    EXPECT_EQ(queue_started_events(current.id), 2U) << "started by the first late tick, seen running by the others";
}

// A download of the queue was started a moment ago and its run waits for the end of its previous one, so its
// stored status is not "downloading" yet. The scheduled stop pauses it along with the one that is downloading,
// and it never begins.
TEST_F(SchedulerNet, AScheduledStopAlsoPausesADownloadStartedAMomentAgo)
{
    clock.set_utc(monday_utc(12, 59, 30).to_sys()); // 07:59:30 local: the first tick starts the queue
    auto const queue = add_queue("Evening stop", 2, schedule(time_of_day(8, 0), time_of_day(8, 10)));
    server_.serve("/steady.bin", Resource::bytes(random_bytes(FileBytes, 41)).slow(SlowBytesPerSec));
    server_.serve("/fresh.bin", Resource::bytes(random_bytes(FileBytes, 42)).slow(SlowBytesPerSec));
    auto const steady = add_download("/steady.bin", queue.id, DownloadStatus::Queued, monday_utc(6, 0));
    auto const fresh = add_download("/fresh.bin", queue.id, DownloadStatus::Queued, monday_utc(6, 1));
    core().start_tasks();
    ASSERT_TRUE(wait_for([&] { return queue_started_events(queue.id) == 2; }));
    wait_for_bytes(fresh.id, 64 * KiB);

    // Cancel `fresh` and hold its winding-down run before its end, then start it again: the new run is registered
    // and waits for the held one.
    auto barrier = runtime::AsyncMutex{};
    auto closed = barrier.try_lock();
    auto reached = std::atomic<bool>{false};
    set_end_mark_hook([&](types::Uuid run_of, core::EndMark mark) -> asio::awaitable<void> {
        if (run_of != fresh.id || mark != core::EndMark::Before || reached.exchange(true)) {
            co_return;
        }
        auto const passed = co_await barrier.lock();
    });
    auto const release = std::shared_ptr<void>(nullptr, [&](void*) {
        set_end_mark_hook({});
        closed.reset();
    });
    ASSERT_TRUE(run(core().cancel_download(fresh.id)));
    ASSERT_TRUE(wait_for([&] { return reached.load(); }));
    resume(fresh.id);
    ASSERT_TRUE(registered(fresh.id));
    auto const requests_before = server_.request_count("/fresh.bin");
    EXPECT_TRUE(queue_running(queue.id)) << "`steady` still runs";

    clock.advance(10min);
    ASSERT_TRUE(wait_for_queue_completed(queue.id));
    closed.reset();
    wait_until_ended(fresh.id);
    wait_until_ended(steady.id);

    EXPECT_EQ(stored(fresh.id).status, DownloadStatus::Paused);
    EXPECT_EQ(stored(steady.id).status, DownloadStatus::Paused);
    EXPECT_EQ(server_.request_count("/fresh.bin"), requests_before) << "the new run never began";
    auto const seen = statuses(fresh.id);
    auto const cancelled = std::find(seen.begin(), seen.end(), DownloadStatus::Cancelled);
    ASSERT_NE(cancelled, seen.end());
    EXPECT_EQ(std::find(cancelled, seen.end(), DownloadStatus::Downloading), seen.end());
    EXPECT_FALSE(queue_running(queue.id));
}

} // namespace

} // namespace corvantile::test
