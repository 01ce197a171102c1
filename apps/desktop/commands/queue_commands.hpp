#pragma once

// The commands that read and edit the queues: get_queues, create_queue, update_queue and delete_queue.
//
// Every edit changes the registry first and writes the queue's file afterwards, so the registry is what this run
// uses and the files are what the next start loads. Edits are not announced: the page keeps its own copy of the
// queues. Only what update_queue starts in a running queue, or its completion, produces events.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> get_queues(CommandContext const& context, NoArgs args);

// A new queue named after `name`, two at a time, in the default colour, then the options applied; the options'
// `name` and `segment_count` are not read.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> create_queue(CommandContext const& context,
                                                                         CreateQueueArgs args);

// Merges the given options (all but `segment_count`) and writes the file; then retunes the queue's running
// downloads that have no limit of their own to its limit, and advances the queue when it runs.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> update_queue(CommandContext const& context,
                                                                         UpdateQueueArgs args);

// Moves the queue's downloads to the default queue, forgets the queue (silently, also a running one) and removes
// its file. The default queue is refused.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> delete_queue(CommandContext const& context, IdArgs args);

} // namespace corvantile::desktop
