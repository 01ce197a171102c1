/*
 * Starts and stops queues through the core and builds the list of schedules. start_queue and
 * stop_queue share one shape: get the core for the identifier, await the call, then answer null or
 * the core's error. get_queue_schedules takes one list of queues, asks the core for the seconds
 * until each starts, and leaves the JSON to queue_schedules_answer, which needs no core.
 */
#include "apps/desktop/commands/queue_run_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "core/core.hpp"

#include <nlohmann/json.hpp>

namespace corvantile::desktop {

boost::asio::awaitable<CommandResult<Answer>> start_queue(CommandContext const& context, IdArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    if (auto started = co_await target->lease.core().start_queue(target->id); !started) {
        co_return core_failure(started.error());
    }
    co_return null_answer();
}

boost::asio::awaitable<CommandResult<Answer>> stop_queue(CommandContext const& context, IdArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    if (auto stopped = co_await target->lease.core().stop_queue(target->id); !stopped) {
        co_return core_failure(stopped.error());
    }
    co_return null_answer();
}

boost::asio::awaitable<CommandResult<Answer>> get_queue_schedules(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const& core = lease->core();
    auto const queues = co_await core.list_queues();
    auto entries = std::vector<QueueScheduleEntry>{};
    entries.reserve(queues.size());
    // Nothing in this loop suspends, and the entries keep the order of the core's list.
    for (auto const& queue : queues) {
        entries.push_back(QueueScheduleEntry{queue.id, core.seconds_until_queue_start(queue)});
    }
    co_return queue_schedules_answer(entries);
}

Answer queue_schedules_answer(std::vector<QueueScheduleEntry> const& entries)
{
    // Starting from array() makes an empty list answer [] rather than null.
    auto items = nlohmann::ordered_json::array();
    for (auto const& entry : entries) {
        // An entry with 90 seconds gives "secondsUntilStart":90 and one without a value gives
        // null; the key is present either way.
        items.push_back({{"queueId", types::uuid_to_string(entry.queue_id)},
                         {"secondsUntilStart",
                          entry.seconds_until_start ? nlohmann::ordered_json(*entry.seconds_until_start) : nullptr}});
    }
    return Answer{items.dump()};
}

} // namespace corvantile::desktop
