#include "apps/desktop/commands/queue_run_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "apps/desktop/commands/queue_schedule.hpp"
#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/core_queue_mediator.hpp"
#include "core/queue_activity.hpp"

#include <nlohmann/json.hpp>

namespace corvantile::desktop {

namespace {

// The next start of the queue's schedule, the local clock read for this queue alone.
std::optional<std::int64_t> next_start(core::Core const& core, types::Queue const& queue)
{
    if (!queue.schedule) {
        return std::nullopt;
    }
    auto const& context = core.parts().context;
    return seconds_until_start(*queue.schedule, context.time_zone->local_time(context.clock->utc_now()));
}

} // namespace

boost::asio::awaitable<CommandResult<Answer>> start_queue(CommandContext const& context, IdArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    auto const id = target->id;
    auto const& core = target->lease.core();
    auto mediator = core::CoreQueueMediator{core};
    if (auto started = co_await core.parts().queue_manager->start_queue_downloads(id, mediator); !started) {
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
    auto const id = target->id;
    auto const& core = target->lease.core();
    auto& queues = *core.parts().queue_manager;
    [[maybe_unused]] auto const stopped = co_await queues.mark_queue_stopped(id);
    // An advance that is starting downloads now finishes first; what it started is then counted as at work.
    auto const serialised = co_await queues.lock_queue_runs(id);
    auto mediator = core::CoreQueueMediator{core};
    auto const at_work = co_await core::queue_downloads_at_work(mediator, id);
    if (!at_work) {
        co_return core_failure(at_work.error());
    }
    for (auto const& download : *at_work) {
        if (auto paused = co_await core.pause_download(download.id); !paused) {
            co_return core_failure(paused.error());
        }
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
    auto const queues = co_await core.parts().queue_manager->list_queues();
    auto items = nlohmann::ordered_json::array();
    for (auto const& queue : queues) {
        auto const seconds = next_start(core, queue);
        items.push_back({{"queueId", types::uuid_to_string(queue.id)},
                         {"secondsUntilStart", seconds ? nlohmann::ordered_json(*seconds) : nullptr}});
    }
    co_return Answer{items.dump()};
}

} // namespace corvantile::desktop
