#pragma once

#include "core/runtime/broadcast.hpp"
#include "types/core_event.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::core {

struct Core;

// The task that keeps running queues going: for every download that ends as completed, failed or cancelled it
// advances the download's queue (QueueManager::auto_advance_queue). After a lag, whose skipped events may have held
// such ends, it advances every running queue once. Handles one event at a time; ends when the channel closes.
boost::asio::awaitable<void> queue_advance_listener(runtime::BroadcastReceiver<types::CoreEvent> receiver, Core core);

} // namespace corvantile::core
