/*
 * Looks up a queue under the read lock; the copy is complete before the guard lets go.
 */
#include "core/queue_lookup.hpp"

namespace corvantile::core {

boost::asio::awaitable<std::optional<types::Queue>> get_queue(QueueManager const& queues, types::Uuid id)
{
    auto const guard = co_await queues.queues_lock.read();
    auto const found = queues.queues.find(id);
    co_return found != queues.queues.end() ? std::optional{found->second} : std::nullopt;
}

} // namespace corvantile::core
