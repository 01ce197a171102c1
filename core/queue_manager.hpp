#pragma once

#include "core/runtime/async_rw_lock.hpp"
#include "core/runtime/broadcast.hpp"
#include "types/core_event.hpp"
#include "types/queue.hpp"

#include <boost/container_hash/hash.hpp>

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace corvantile::core {

using QueueMap = std::unordered_map<types::Uuid, types::Queue, boost::hash<types::Uuid>>;
using QueueIdSet = std::unordered_set<types::Uuid, boost::hash<types::Uuid>>;

// QueueManager: the in-memory home of the queues and of the set of running queues. The map and the set have
// separate locks and no operation holds both; a queue leaves the registry only as a copy.
//
// Thread safety: every member is guarded by its own asynchronous lock.
struct QueueManager
{
    QueueManager(QueueMap initial_queues, runtime::Broadcast<types::CoreEvent> events)
        : queues(std::move(initial_queues))
        , event_tx(std::move(events))
    {}

    mutable runtime::AsyncRwLock queues_lock;
    QueueMap queues; // guarded by queues_lock
    mutable runtime::AsyncRwLock running_lock;
    QueueIdSet running_queues; // guarded by running_lock
    runtime::Broadcast<types::CoreEvent> event_tx;
};

// QueueScheduler: the weekly scheduler's shared state; its loop starts with the core's background tasks.
struct QueueScheduler
{
    QueueScheduler(std::shared_ptr<QueueManager> manager, runtime::Broadcast<types::CoreEvent> events)
        : queue_manager(std::move(manager))
        , event_tx(std::move(events))
    {}

    std::shared_ptr<QueueManager> queue_manager;
    mutable runtime::AsyncRwLock running_lock;
    bool running = false; // guarded by running_lock
    runtime::Broadcast<types::CoreEvent> event_tx;
};

} // namespace corvantile::core
