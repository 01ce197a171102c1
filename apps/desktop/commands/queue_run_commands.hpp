#pragma once

// The commands that run queues by hand and tell when their schedules start them: start_queue, stop_queue and
// get_queue_schedules.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvantile::desktop {

// Marks the queue running, announces it and starts its waiting downloads up to its limit.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> start_queue(CommandContext const& context, IdArgs args);

// Ends the queue's run and announces QueueCompleted first (any well-formed identifier), so that downloads ending
// meanwhile do not advance it; then pauses its downloads at work, newest first, those started a moment ago
// included. The first failed pause ends the command.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> stop_queue(CommandContext const& context, IdArgs args);

// For every queue, `queueId` and `secondsUntilStart` (null without a next start in the coming week), in the local
// time of the core's time source.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> get_queue_schedules(CommandContext const& context,
                                                                                NoArgs args);

// One queue's entry in the answer of get_queue_schedules.
struct QueueScheduleEntry
{
    types::Uuid queue_id{};
    std::optional<std::int64_t> seconds_until_start;
};

// The answer of get_queue_schedules: [{"queueId": ..., "secondsUntilStart": ... or null}, ...] in the given order.
[[nodiscard]] Answer queue_schedules_answer(std::vector<QueueScheduleEntry> const& entries);

} // namespace corvantile::desktop
