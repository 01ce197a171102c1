// The queue registry's plain operations: copies of the queues, the running set and the per-queue order of
// advances and stops.

#include "core/queues/queue_manager.hpp"

namespace corvantile::core {

boost::asio::awaitable<std::optional<types::Queue>> QueueManager::get_queue(types::Uuid id) const
{
    auto const guard = co_await queues_lock_.read();
    auto const found = queues_.find(id);
    // The copy is made while the guard is still held, so the caller gets a consistent queue that
    // later changes do not touch.
    co_return found != queues_.end() ? std::optional{found->second} : std::nullopt;
}

boost::asio::awaitable<std::vector<types::Queue>> QueueManager::list_queues() const
{
    auto copies = std::vector<types::Queue>{};
    auto const guard = co_await queues_lock_.read();
    copies.reserve(queues_.size());
    for (auto const& [id, queue] : queues_) {
        copies.push_back(queue);
    }
    co_return copies;
}

boost::asio::awaitable<void> QueueManager::insert_queue(types::Queue queue)
{
    auto const guard = co_await queues_lock_.write();
    // Copied out first, because the queue is moved in the same call that needs its id as the key.
    auto const id = queue.id;
    queues_.insert_or_assign(id, std::move(queue));
}

boost::asio::awaitable<std::optional<types::Queue>>
QueueManager::update_queue(types::Uuid id, std::function<void(types::Queue&)> const& change)
{
    auto const guard = co_await queues_lock_.write();
    auto const found = queues_.find(id);
    if (found == queues_.end()) {
        co_return std::nullopt;
    }
    // Changes the stored entry in place under the write lock. The map key stays as it is, so
    // `change` must leave the queue's id alone.
    change(found->second);
    co_return found->second;
}

boost::asio::awaitable<void> QueueManager::forget_queue(types::Uuid id)
{
    {
        // The inner scope releases the registry's lock before the running set is locked; holding
        // both would break the rule that no operation does so and invite a deadlock.
        auto const guard = co_await queues_lock_.write();
        queues_.erase(id);
    }
    auto const guard = co_await running_lock_.write();
    running_queues_.erase(id);
}

boost::asio::awaitable<bool> QueueManager::is_queue_running(types::Uuid id) const
{
    auto const guard = co_await running_lock_.read();
    co_return running_queues_.contains(id);
}

boost::asio::awaitable<std::vector<types::Uuid>> QueueManager::running_queue_ids() const
{
    auto const guard = co_await running_lock_.read();
    co_return std::vector<types::Uuid>{running_queues_.begin(), running_queues_.end()};
}

boost::asio::awaitable<void> QueueManager::mark_queue_running(types::Uuid id)
{
    auto const guard = co_await running_lock_.write();
    running_queues_.insert(id);
}

boost::asio::awaitable<types::Result<void>> QueueManager::mark_queue_stopped(types::Uuid id)
{
    {
        // The scope ends before the event is sent, so whoever reacts to QueueCompleted finds the
        // queue already out of the set and its lock free.
        auto const guard = co_await running_lock_.write();
        running_queues_.erase(id);
    }
    event_tx_.send(types::event::QueueCompleted{id});
    co_return types::Result<void>{};
}

// Finds or creates the queue's mutex under a short ordinary lock, then waits for it with that lock
// released. Entries are not erased here, and the unique_ptr keeps each mutex at its address when
// the map rehashes, so the raw pointer stays valid during the wait.
boost::asio::awaitable<runtime::AsyncMutex::Guard> QueueManager::lock_queue_runs(types::Uuid id)
{
    auto* mutex = static_cast<runtime::AsyncMutex*>(nullptr);
    {
        std::lock_guard const lock(run_locks_mutex_);
        auto& slot = run_locks_[id];
        if (!slot) {
            slot = std::make_unique<runtime::AsyncMutex>();
        }
        mutex = slot.get();
    }
    // Awaiting inside the scope above would hold a std::mutex across a suspension, blocking
    // threads that want another queue's lock and perhaps unlocking it on a different thread.
    co_return co_await mutex->lock();
}

} // namespace corvantile::core
