#pragma once

#include "core/queue_manager.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>

namespace corvantile::core {

// A copy of the queue, or none when the registry does not know it.
[[nodiscard]] boost::asio::awaitable<std::optional<types::Queue>> get_queue(QueueManager const& queues, types::Uuid id);

} // namespace corvantile::core
