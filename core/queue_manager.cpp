// The queue registry's plain operations: copies of the queues, the running set and the per-queue order of
// advances and stops.

#include "core/queue_manager.hpp"

namespace corvantile::core {

boost::asio::awaitable<std::optional<types::Queue>> QueueManager::get_queue(types::Uuid id) const
{
    auto const guard = co_await queues_lock.read();
    auto const found = queues.find(id);
    co_return found != queues.end() ? std::optional{found->second} : std::nullopt;
}

boost::asio::awaitable<std::vector<types::Queue>> QueueManager::list_queues() const
{
    auto copies = std::vector<types::Queue>{};
    auto const guard = co_await queues_lock.read();
    copies.reserve(queues.size());
    for (auto const& [id, queue] : queues) {
        copies.push_back(queue);
    }
    co_return copies;
}

boost::asio::awaitable<bool> QueueManager::is_queue_running(types::Uuid id) const
{
    auto const guard = co_await running_lock.read();
    co_return running_queues.contains(id);
}

boost::asio::awaitable<std::vector<types::Uuid>> QueueManager::running_queue_ids() const
{
    auto const guard = co_await running_lock.read();
    // A snapshot: a queue may start or stop as soon as the guard is gone, so callers cannot rely
    // on it staying current.
    co_return std::vector<types::Uuid>{running_queues.begin(), running_queues.end()};
}

boost::asio::awaitable<types::Result<void>> QueueManager::mark_queue_stopped(types::Uuid id)
{
    {
        // The inner scope drops the write lock before the event is sent, so a receiver that asks
        // for the running set does not wait on this call.
        auto const guard = co_await running_lock.write();
        running_queues.erase(id);
    }
    // Sent even when the queue was not in the running set, because the erase result is not looked
    // at.
    event_tx.send(types::event::QueueCompleted{id});
    co_return types::Result<void>{};
}

// Gives the caller a guard that keeps other holders of the same queue's lock out until it is
// destroyed; other queues have their own mutex and are not held up.
boost::asio::awaitable<runtime::AsyncMutex::Guard> QueueManager::lock_queue_runs(types::Uuid id)
{
    auto* mutex = static_cast<runtime::AsyncMutex*>(nullptr);
    {
        // Covers only the map lookup and ends before the co_await, since a coroutine may resume on
        // another thread and a std::mutex must be unlocked by the thread that locked it.
        std::lock_guard const lock(run_locks_mutex_);
        auto& slot = run_locks_[id];
        if (!slot) {
            slot = std::make_unique<runtime::AsyncMutex>();
        }
        mutex = slot.get();
    }
    co_return co_await mutex->lock();
}

} // namespace corvantile::core
