// The weekly queue scheduler: QueueScheduler::start_scheduler, its loop and the pass each tick runs.

#include "core/queues/scheduler.hpp"

#include "core/background_tasks.hpp"
#include "core/log/log.hpp"
#include "core/queues/queue_activity.hpp"
#include "core/queues/queue_manager.hpp"
#include "core/runtime/interval.hpp"

#include <algorithm>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::scheduler"};
// Has to stay shorter than the span in which a time matches, just under 31 s either side, or an
// occurrence could fall between two ticks. Ticks on time meet it at least twice.
auto constexpr TickPeriod = std::chrono::seconds{30};
// A schedule time matches for this long either side of it, after truncation to whole seconds.
auto constexpr MatchWindow = std::chrono::seconds{30};

// Keeps the nanoseconds, so the truncation to seconds works on the exact difference; 09:30:15
// gives 34,215 s.
std::chrono::nanoseconds since_midnight(types::TimeOfDay time)
{
    return std::chrono::hours{time.hour} + std::chrono::minutes{time.minute} + std::chrono::seconds{time.second} +
           std::chrono::nanoseconds{time.nanosecond};
}

// An empty day list matches no day. The day is that of the tick, so a stop time of 02:00 takes
// effect on listed days themselves, not on the morning after one.
bool applies_on(types::Schedule const& schedule, types::Weekday day)
{
    return schedule.enabled && std::find(schedule.days.begin(), schedule.days.end(), day) != schedule.days.end();
}

// The caller has already taken the occurrence, so a start that fails is logged and not tried again
// for it. The event goes out only once the queue manager has reported success.
boost::asio::awaitable<void>
start_scheduled(QueueManager& queues, QueueMediator& mediator, types::Queue const& queue, types::TimeOfDay at)
{
    CV_LOG_INFO(LogTarget, "Scheduler: Starting queue '{}' at scheduled time {}", queue.name,
                types::format_time_of_day(at));
    auto const started = co_await queues.start_queue_downloads(queue.id, mediator);
    if (started) {
        mediator.emit_event(types::event::QueueStarted{queue.id});
    } else {
        CV_LOG_WARN(LogTarget, "Failed to start scheduled queue '{}': {}", queue.name,
                    types::to_string(started.error()));
    }
}

// Pauses what is at work in the queue, a download started a moment ago included, then ends its run. Advances of
// the queue wait meanwhile and then find it stopped, so none starts anything in it.
boost::asio::awaitable<void>
stop_scheduled(QueueManager& queues, QueueMediator& mediator, types::Queue const& queue, types::TimeOfDay at)
{
    CV_LOG_INFO(LogTarget, "Scheduler: Stopping queue '{}' at scheduled time {}", queue.name,
                types::format_time_of_day(at));
    // Held to the end of the coroutine, across the listing, the pauses and the final mark;
    // released earlier, an advance could start a download in a queue that is being stopped.
    auto const serialised = co_await queues.lock_queue_runs(queue.id);
    auto const at_work = co_await queue_downloads_at_work(mediator, queue.id);
    if (!at_work) {
        CV_LOG_WARN(LogTarget, "Failed to stop scheduled queue '{}': {}", queue.name,
                    types::to_string(at_work.error()));
        // Without the list nothing can be paused, so the run is left as it is rather than marked
        // stopped with downloads still going.
        co_return;
    }
    for (auto const& download : *at_work) {
        auto const paused = co_await mediator.pause_download(download.id);
        if (!paused) {
            CV_LOG_WARN(LogTarget, "Failed to pause download {}: {}", download.id, types::to_string(paused.error()));
        }
    }
    auto const stopped = co_await queues.mark_queue_stopped(queue.id);
    if (!stopped) {
        CV_LOG_WARN(LogTarget, "Failed to mark queue as stopped: {}", types::to_string(stopped.error()));
    }
}

} // namespace

boost::asio::awaitable<void> QueueScheduler::tick_loop(std::shared_ptr<QueueScheduler> scheduler,
                                                       std::shared_ptr<QueueMediator> mediator)
{
    auto interval = runtime::Interval{mediator->clock(), TickPeriod};
    for (;;) {
        // A tick that is late completes at once; the pass reads the time anew all the same.
        co_await interval.tick();
        {
            // The read lock is dropped before the pass, so clearing the flag need not wait for a
            // pass to end; a pass already begun still runs through.
            auto const guard = co_await scheduler->running_lock_.read();
            if (!scheduler->running_) {
                CV_LOG_INFO(LogTarget, "Scheduler stopped");
                co_return;
            }
        }
        co_await scheduler->scheduler_pass(*mediator, mediator->local_now());
    }
}

// For 09:00:00, a time of 09:00:30.9 truncates to 30 s and matches, while 09:00:31 does not.
bool schedule_time_matches(types::TimeOfDay at, std::chrono::nanoseconds now) noexcept
{
    auto const difference = std::chrono::duration_cast<std::chrono::seconds>(now - since_midnight(at));
    return std::chrono::abs(difference) <= MatchWindow;
}

types::Weekday schedule_weekday(std::chrono::weekday day) noexcept
{
    return static_cast<types::Weekday>(day.iso_encoding() - 1); // Monday first in both
}

boost::asio::awaitable<void> QueueScheduler::scheduler_pass(QueueMediator& mediator, runtime::LocalTime now)
{
    auto const queues = co_await queue_manager_->list_queues();
    auto const today = schedule_weekday(now.weekday());
    for (auto const& queue : queues) {
        if (!queue.schedule || !applies_on(*queue.schedule, today)) {
            continue;
        }
        auto const& schedule = *queue.schedule;
        // Read once for both checks, so a queue started just below is not also stopped in the same
        // pass, even when both times match.
        auto const queue_running = co_await queue_manager_->is_queue_running(queue.id);
        // take_occurrence() comes last because it records as it answers: a queue already running
        // at its start time does not use the occurrence up.
        if (schedule.start_time && !queue_running && schedule_time_matches(*schedule.start_time, now.time_of_day) &&
            take_occurrence(started_, queue.id, {now.date, *schedule.start_time})) {
            co_await start_scheduled(*queue_manager_, mediator, queue, *schedule.start_time);
        }
        if (schedule.stop_time && queue_running && schedule_time_matches(*schedule.stop_time, now.time_of_day) &&
            take_occurrence(stopped_, queue.id, {now.date, *schedule.stop_time})) {
            co_await stop_scheduled(*queue_manager_, mediator, queue, *schedule.stop_time);
        }
    }
}

// Only the latest occurrence per queue is kept. With a start at 09:00:00, the tick at 08:59:40
// takes it and the one at 09:00:10 is refused; a new date or an edited time counts as fresh.
bool QueueScheduler::take_occurrence(Occurrences& acted, types::Uuid const& queue, Occurrence occurrence)
{
    auto const lock = std::scoped_lock{acted_mutex_};
    auto [entry, added] = acted.try_emplace(queue, occurrence);
    if (!added && entry->second == occurrence) {
        return false;
    }
    entry->second = occurrence;
    return true;
}

boost::asio::awaitable<void> QueueScheduler::start_scheduler(std::shared_ptr<QueueMediator> mediator,
                                                             std::shared_ptr<BackgroundTasks> tasks)
{
    {
        auto const guard = co_await running_lock_.write();
        if (running_) {
            CV_LOG_INFO(LogTarget, "Scheduler already running");
            co_return;
        }
        // Set under the write lock and before the loop is spawned: of two concurrent calls one
        // returns early, and the loop's first check does not find the flag still unset.
        running_ = true;
    }
    CV_LOG_INFO(LogTarget, "Starting queue scheduler");
    tasks->spawn(tick_loop(shared_from_this(), std::move(mediator)), "queue scheduler");
}

} // namespace corvantile::core
