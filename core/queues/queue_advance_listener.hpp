#pragma once

#include "core/queues/queue_manager.hpp"
#include "core/queues/queue_mediator.hpp"
#include "core/runtime/broadcast.hpp"
#include "types/core_event.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>

namespace corvantile::core {

// The task that keeps running queues going: for every download that ends as completed, failed or cancelled it
// advances the download's queue (QueueManager::auto_advance_queue). After a lag, whose skipped events may have held
// such ends, it advances every running queue once. Handles one event at a time; ends when the channel closes. It
// keeps the mediator until then, or until the core stops its tasks.
boost::asio::awaitable<void> queue_advance_listener(runtime::BroadcastReceiver<types::CoreEvent> receiver,
                                                    std::shared_ptr<QueueManager> queues,
                                                    std::shared_ptr<QueueMediator> mediator);

} // namespace corvantile::core
