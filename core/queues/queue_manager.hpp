#pragma once

#include "core/queues/queue_mediator.hpp"
#include "core/runtime/async_mutex.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "core/runtime/broadcast.hpp"
#include "types/core_error.hpp"
#include "types/core_event.hpp"
#include "types/queue.hpp"
#include "types/time_of_day.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/container_hash/hash.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvantile::core {

class BackgroundTasks;

using QueueMap = std::unordered_map<types::Uuid, types::Queue, boost::hash<types::Uuid>>;
using QueueIdSet = std::unordered_set<types::Uuid, boost::hash<types::Uuid>>;

// QueueManager: the in-memory home of the queues and of the set of running queues.
//
// RUNNING QUEUES
//   A queue runs while its id is in the running set: start_queue_downloads() puts it there, a stop or the
//   queue's completion takes it out (mark_queue_stopped()), and nothing of it is kept across a restart. Only
//   running queues advance: when a download of one ends, auto_advance_queue() starts its oldest queued downloads
//   up to its limit, or marks it completed when it has nothing left to start and nothing at work.
//
// ADVANCES
//   The advances of one queue, and its stops, run one at a time (lock_queue_runs()), and an advance counts a
//   download as at work from the moment it is started (queue_activity.hpp), not only once its stored status says
//   "downloading". So advances close together never start more than the limit between them, and the last end in
//   a queue still completes it. Queue starts are not part of this order: a start counts only what it starts.
//
// Thread safety: every member may be called from any thread. The map and the set have separate locks and no
// operation holds both; a queue leaves the registry only as a copy. No lock is held across a resume, except a
// queue's own lock of its advances.
class QueueManager
{
public:
    QueueManager(QueueMap initial_queues, runtime::Broadcast<types::CoreEvent> events)
        : queues_(std::move(initial_queues))
        , event_tx_(std::move(events))
    {}

    // A copy of the queue; none when the registry has no such entry.
    [[nodiscard]] boost::asio::awaitable<std::optional<types::Queue>> get_queue(types::Uuid id) const;
    // Copies of every queue, in the map's order (which carries no meaning).
    [[nodiscard]] boost::asio::awaitable<std::vector<types::Queue>> list_queues() const;
    // Adds the queue, or replaces the entry with its id.
    boost::asio::awaitable<void> insert_queue(types::Queue queue);
    // Applies `change` to the entry and answers a copy of the result; none, with nothing done, for an unknown
    // queue. `change` runs under the registry's lock: it must not wait.
    boost::asio::awaitable<std::optional<types::Queue>> update_queue(types::Uuid id,
                                                                     std::function<void(types::Queue&)> const& change);
    // Takes the queue out of the registry, then out of the running set.
    boost::asio::awaitable<void> forget_queue(types::Uuid id);

    [[nodiscard]] boost::asio::awaitable<bool> is_queue_running(types::Uuid id) const;
    [[nodiscard]] boost::asio::awaitable<std::vector<types::Uuid>> running_queue_ids() const;
    // Puts the queue in the running set, without an event and without starting anything.
    boost::asio::awaitable<void> mark_queue_running(types::Uuid id);
    // Ends the queue's run, if any, and announces QueueCompleted, also for a queue that did not run or does not
    // exist. Never fails.
    boost::asio::awaitable<types::Result<void>> mark_queue_stopped(types::Uuid id);

    // Marks the queue running, announces QueueStarted and resumes its paused, failed and queued downloads, newest
    // first, until `max_concurrent` of them have started; downloads already at work are not counted. NotFound,
    // with nothing done, for an unknown queue; a failure to load the downloads after the queue has started.
    boost::asio::awaitable<types::Result<void>> start_queue_downloads(types::Uuid id, QueueMediator& mediator);
    // For a running queue: resumes its oldest queued downloads into the places its downloads at work leave free,
    // or marks it completed when it could start none and none is at work. `ended`, the download whose end brought
    // the advance, never counts as at work. Nothing for a queue that does not run.
    boost::asio::awaitable<types::Result<void>>
    auto_advance_queue(types::Uuid id, QueueMediator& mediator, std::optional<types::Uuid> ended = std::nullopt);

    // Held by each advance and each stop of the queue for its whole length.
    [[nodiscard]] boost::asio::awaitable<runtime::AsyncMutex::Guard> lock_queue_runs(types::Uuid id);

private:
    mutable runtime::AsyncRwLock queues_lock_;
    QueueMap queues_; // guarded by queues_lock_
    mutable runtime::AsyncRwLock running_lock_;
    QueueIdSet running_queues_; // guarded by running_lock_
    runtime::Broadcast<types::CoreEvent> event_tx_;
    std::mutex run_locks_mutex_;
    // One per queue that has been advanced or stopped; kept for the run, so a guard never outlives its mutex.
    std::unordered_map<types::Uuid, std::unique_ptr<runtime::AsyncMutex>, boost::hash<types::Uuid>>
        run_locks_; // guarded by run_locks_mutex_
};

// QueueScheduler: starts and stops queues by their weekly schedules (scheduler.cpp).
//
// MODEL
//   Every 30 s, the first time at once, the loop reads the local time of day and weekday once and looks at every
//   queue whose schedule is enabled for that day: a queue that does not run is started when its start time
//   matches, a running one stopped when its stop time matches (schedule_time_matches()). Ticks that fell due
//   while a pass ran late or the machine slept come one right after another, each reading the time anew, so a
//   start time that passed during the gap is not replayed.
//
// ONE ACTION PER OCCURRENCE
//   A time's window spans two or three ticks. Once a start time has started its queue on a date (or a stop time
//   stopped it), the rest of that window leaves the queue alone: a queue the user stops right after its
//   scheduled start stays stopped, and one restarted right after its scheduled stop keeps running, until the
//   schedule's next occurrence. A time that finds nothing to do (the queue already runs, or does not) has not
//   acted, so a later tick of its window may still act.
//
// Thread safety: every member may be called from any thread; whether the loop runs is set once, by
// start_scheduler(), and read by the loop at every tick.
class QueueScheduler : public std::enable_shared_from_this<QueueScheduler>
{
public:
    explicit QueueScheduler(std::shared_ptr<QueueManager> queues)
        : queue_manager_(std::move(queues))
    {}

    // Starts the loop among the core's background tasks, unless it has been started already. The loop keeps the
    // mediator until the tasks are stopped.
    boost::asio::awaitable<void> start_scheduler(std::shared_ptr<QueueMediator> mediator,
                                                 std::shared_ptr<BackgroundTasks> tasks);

    // One pass over every queue at local time `now`: what each tick runs. A queue that does not run is started
    // when its start time matches; one that runs (as read before any start of this pass) is stopped when its stop
    // time matches: its downloads at work are paused, then it stops running.
    boost::asio::awaitable<void> scheduler_pass(QueueMediator& mediator, runtime::LocalTime now);

private:
    static boost::asio::awaitable<void> tick_loop(std::shared_ptr<QueueScheduler> scheduler,
                                                  std::shared_ptr<QueueMediator> mediator);

    // A schedule time on one local date.
    struct Occurrence
    {
        std::chrono::local_days date;
        types::TimeOfDay at;
        friend bool operator==(Occurrence const&, Occurrence const&) = default;
    };
    using Occurrences = std::unordered_map<types::Uuid, Occurrence, boost::hash<types::Uuid>>;

    // Records that `occurrence` acts on `queue`; false when it already has.
    bool take_occurrence(Occurrences& acted, types::Uuid const& queue, Occurrence occurrence);

    std::shared_ptr<QueueManager> queue_manager_;
    mutable runtime::AsyncRwLock running_lock_;
    bool running_ = false; // guarded by running_lock_
    std::mutex acted_mutex_;
    Occurrences started_; // guarded by acted_mutex_: the last start time that started each queue
    Occurrences stopped_; // guarded by acted_mutex_: the last stop time that stopped each queue
};

} // namespace corvantile::core
