#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <exception>
#include <string_view>

namespace corvantile::runtime {

// Starts `task` on a strand of its own with nobody awaiting its end. Cancellation ends it quietly; any other
// exception escaping it is a bug, logged at error level naming `what` (a literal describing the task).
void spawn_detached(boost::asio::any_io_executor const& executor,
                    boost::asio::awaitable<void> task,
                    std::string_view what);

// The end of a task as spawn_detached() reports it: nothing for a cancellation, an error line naming `what` for
// any other exception.
void log_task_failure(std::exception_ptr const& error, std::string_view what);

} // namespace corvantile::runtime
