/*
 * Turns each queue command into one call on the core and the outcome into an answer. Each
 * coroutine first obtains access to the core, returns that step's error unchanged if it fails, and
 * then awaits the core's call. Errors of the edits pass through core_failure; a success becomes
 * JSON text, or null for a deletion. `context` is taken by reference, so the caller must keep it
 * alive until the coroutine ends, while the arguments live in the coroutine's own frame.
 */
#include "apps/desktop/commands/queue_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "core/core.hpp"
#include "types/queue_json.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<CommandResult<Answer>> get_queues(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const queues = co_await lease->core().list_queues();
    co_return Answer{types::queues_to_json(queues)};
}

boost::asio::awaitable<CommandResult<Answer>> create_queue(CommandContext const& context, CreateQueueArgs args)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const queue = co_await lease->core().create_queue(std::move(args.name), std::move(args.options));
    if (!queue) {
        co_return core_failure(queue.error());
    }
    co_return Answer{types::queue_to_json(*queue)};
}

boost::asio::awaitable<CommandResult<Answer>> update_queue(CommandContext const& context, UpdateQueueArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    // `target` holds both the lease and the identifier, and stays in the coroutine frame while the
    // update runs.
    auto const queue = co_await target->lease.core().update_queue(target->id, std::move(args.options));
    if (!queue) {
        co_return core_failure(queue.error());
    }
    co_return Answer{types::queue_to_json(*queue)};
}

boost::asio::awaitable<CommandResult<Answer>> delete_queue(CommandContext const& context, IdArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    if (auto deleted = co_await target->lease.core().delete_queue(target->id); !deleted) {
        co_return core_failure(deleted.error());
    }
    co_return null_answer();
}

} // namespace corvantile::desktop
