#include "apps/desktop/commands/queue_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/core_queue_mediator.hpp"
#include "core/effective_limit.hpp"
#include "core/log/log.hpp"
#include "core/storage/download_rows.hpp"
#include "types/queue_json.hpp"

namespace corvantile::desktop {

namespace {

auto constexpr QueueLogTarget = std::string_view{"corvantile_core::queue"};
auto constexpr CoreLogTarget = std::string_view{"corvantile_core"};
auto constexpr DefaultMaxConcurrent = std::uint32_t{2};

// The options both commands apply, in this order; `name` and `segment_count` are each command's own business.
void apply_options(types::Queue& queue, types::QueueOptions const& options)
{
    if (options.color) {
        queue.color = *options.color;
    }
    if (options.icon) {
        queue.icon = options.icon;
    }
    if (options.max_concurrent) {
        queue.max_concurrent = *options.max_concurrent;
    }
    if (options.speed_limit) {
        queue.speed_limit = options.speed_limit;
    }
    if (options.schedule) {
        queue.schedule = options.schedule;
    }
    if (options.post_action) {
        queue.post_action = *options.post_action;
    }
}

// Merges the options into the registry's entry and answers a copy of it; none for an unknown queue.
boost::asio::awaitable<std::optional<types::Queue>>
merge_into_registry(core::QueueManager& queues, types::Uuid id, types::QueueOptions const& options)
{
    co_return co_await queues.update_queue(id, [&options](types::Queue& queue) {
        if (options.name) {
            queue.name = *options.name;
        }
        apply_options(queue, options);
    });
}

// Points the queue's running downloads that have no limit of their own at the queue's limit (none: unlimited).
// The record's own limit is read again under the edit, so a limit the user gives meanwhile is kept.
boost::asio::awaitable<types::Result<void>> retune_running_downloads(core::Core const& core, types::Queue const& queue)
{
    auto const downloads = co_await storage::load_queue_downloads(core.parts().persistence, queue.id);
    if (!downloads) {
        co_return downloads.error();
    }
    auto const queue_limit = queue.speed_limit;
    for (auto const& download : *downloads) {
        if (download.speed_limit || !co_await core.parts().manager->is_registered(download.id)) {
            continue;
        }
        auto const edited = co_await core.parts().manager->edit_download(
            download.id, [queue_limit](types::Download const& current) -> std::optional<std::optional<std::uint64_t>> {
                if (current.speed_limit) {
                    return std::nullopt;
                }
                return queue_limit;
            });
        if (!edited) {
            co_return edited.error();
        }
    }
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> move_downloads_to_default_queue(core::Core const& core, types::Uuid id)
{
    auto const downloads = co_await storage::load_queue_downloads(core.parts().persistence, id);
    if (!downloads) {
        co_return downloads.error();
    }
    // A running download without a limit of its own now follows the default queue's, as it would after a restart.
    auto const default_queue = co_await core.parts().queue_manager->get_queue(types::nil_uuid());
    for (auto const& download : *downloads) {
        // Through the run's fields, so that a running download's own later saves keep the move.
        auto const moved =
            co_await core.parts().manager->edit_download(download.id, [&default_queue](types::Download& current) {
                current.queue_id = types::nil_uuid();
                return std::optional<std::optional<std::uint64_t>>{
                    core::effective_speed_limit(current.speed_limit, default_queue ? &*default_queue : nullptr)};
            });
        if (!moved) {
            co_return moved.error();
        }
    }
    co_return types::Result<void>{};
}

} // namespace

boost::asio::awaitable<CommandResult<Answer>> get_queues(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const queues = co_await lease->core().parts().queue_manager->list_queues();
    co_return Answer{types::queues_to_json(queues)};
}

boost::asio::awaitable<CommandResult<Answer>> create_queue(CommandContext const& context, CreateQueueArgs args)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const& core = lease->core();
    auto queue = types::default_queue(core.parts().persistence.utc_now());
    queue.id = core.parts().context.new_id();
    queue.name = std::move(args.name);
    queue.max_concurrent = DefaultMaxConcurrent;
    apply_options(queue, args.options);
    co_await core.parts().queue_manager->insert_queue(queue);
    // A failed write leaves the queue in the registry for this run.
    if (auto saved = co_await storage::save_queue_file(*core.parts().queue_files, queue); !saved) {
        co_return core_failure(saved.error());
    }
    co_return Answer{types::queue_to_json(queue)};
}

boost::asio::awaitable<CommandResult<Answer>> update_queue(CommandContext const& context, UpdateQueueArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    auto const id = target->id;
    auto const& core = target->lease.core();
    CV_LOG_INFO(QueueLogTarget, "update_queue: id={}, options={}", id, types::queue_options_debug(args.options));
    auto const queue = co_await merge_into_registry(*core.parts().queue_manager, id, args.options);
    if (!queue) {
        co_return core_failure(types::CoreError::NotFound{id});
    }
    if (auto saved = co_await storage::save_queue_file(*core.parts().queue_files, *queue); !saved) {
        co_return core_failure(saved.error());
    }
    if (auto retuned = co_await retune_running_downloads(core, *queue); !retuned) {
        co_return core_failure(retuned.error());
    }
    if (co_await core.parts().queue_manager->is_queue_running(id)) {
        auto mediator = core::CoreQueueMediator{core};
        auto const advanced = co_await core.parts().queue_manager->auto_advance_queue(id, mediator);
        if (!advanced) {
            CV_LOG_WARN(CoreLogTarget, "Failed to auto-advance queue after update: {}",
                        types::to_string(advanced.error()));
        }
    }
    co_return Answer{types::queue_to_json(*queue)};
}

boost::asio::awaitable<CommandResult<Answer>> delete_queue(CommandContext const& context, IdArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    auto const id = target->id;
    if (id == types::nil_uuid()) {
        co_return core_failure(types::CoreError::InvalidOperation{"Cannot delete default queue"});
    }
    auto const& core = target->lease.core();
    if (auto moved = co_await move_downloads_to_default_queue(core, id); !moved) {
        co_return core_failure(moved.error());
    }
    co_await core.parts().queue_manager->forget_queue(id);
    if (auto removed = co_await storage::delete_queue_file(*core.parts().queue_files, id); !removed) {
        co_return core_failure(removed.error());
    }
    co_return null_answer();
}

} // namespace corvantile::desktop
