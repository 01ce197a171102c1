// The queue operations of the Core facade: list, create, update and delete a queue, start and stop its run.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/core_queue_mediator.hpp"
#include "core/downloads/speed_limits.hpp"
#include "core/log/log.hpp"
#include "core/queues/queue_activity.hpp"
#include "core/queues/queue_schedule.hpp"
#include "core/storage/download_rows.hpp"

namespace corvantile::core {

namespace {

auto constexpr QueueLogTarget = std::string_view{"corvantile_core::queue"};
auto constexpr CoreLogTarget = std::string_view{"corvantile_core"};
auto constexpr DefaultMaxConcurrent = std::uint32_t{2};

// The options both create and update apply, in this order; `name` and `segment_count` are each one's own business.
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

// Points the queue's running downloads that have no limit of their own at the queue's limit (none: unlimited).
// The record's own limit is read again under the edit, so a limit the user gives meanwhile is kept.
boost::asio::awaitable<types::Result<void>> retune_running_downloads(CoreParts const& parts, types::Queue const& queue)
{
    auto const downloads = co_await storage::load_queue_downloads(parts.persistence, queue.id);
    if (!downloads) {
        co_return downloads.error();
    }
    auto const queue_limit = queue.speed_limit;
    for (auto const& download : *downloads) {
        if (download.speed_limit || !co_await parts.manager->is_registered(download.id)) {
            continue;
        }
        auto const edited =
            co_await parts.manager->edit_download(download.id, [queue_limit](types::Download const& current) {
                return follow_queue_limit(current.speed_limit, queue_limit);
            });
        if (!edited) {
            co_return edited.error();
        }
    }
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> move_downloads_to_default_queue(CoreParts const& parts, types::Uuid id)
{
    auto const downloads = co_await storage::load_queue_downloads(parts.persistence, id);
    if (!downloads) {
        co_return downloads.error();
    }
    // A running download without a limit of its own now follows the default queue's, as it would after a restart.
    auto const default_queue = co_await parts.queue_manager->get_queue(types::nil_uuid());
    for (auto const& download : *downloads) {
        // Through the run's fields, so that a running download's own later saves keep the move.
        auto const moved =
            co_await parts.manager->edit_download(download.id, [&default_queue](types::Download& current) {
                current.queue_id = types::nil_uuid();
                return LimitChange::to(
                    effective_speed_limit(current.speed_limit, default_queue ? &*default_queue : nullptr));
            });
        if (!moved) {
            co_return moved.error();
        }
    }
    co_return types::Result<void>{};
}

} // namespace

std::optional<std::int64_t> Core::seconds_until_queue_start(types::Queue const& queue) const
{
    if (!queue.schedule) {
        return std::nullopt;
    }
    auto const& context = parts_->context;
    return seconds_until_start(*queue.schedule, context.time_zone->local_time(context.clock->utc_now()));
}

boost::asio::awaitable<std::vector<types::Queue>> Core::list_queues() const
{
    co_return co_await parts_->queue_manager->list_queues();
}

boost::asio::awaitable<types::Result<types::Queue>> Core::create_queue(std::string name,
                                                                       types::QueueOptions options) const
{
    auto queue = types::default_queue(parts_->persistence.utc_now());
    queue.id = parts_->context.new_id();
    queue.name = std::move(name);
    queue.max_concurrent = DefaultMaxConcurrent;
    apply_options(queue, options);
    co_await parts_->queue_manager->insert_queue(queue);
    // A failed write leaves the queue in the registry for this run.
    if (auto saved = co_await storage::save_queue_file(*parts_->queue_files, queue); !saved) {
        co_return saved.error();
    }
    co_return queue;
}

boost::asio::awaitable<types::Result<types::Queue>> Core::update_queue(types::Uuid id,
                                                                       types::QueueOptions options) const
{
    CV_LOG_INFO(QueueLogTarget, "update_queue: id={}, options={}", id, types::queue_options_debug(options));
    auto const queue = co_await parts_->queue_manager->update_queue(id, [&options](types::Queue& entry) {
        if (options.name) {
            entry.name = *options.name;
        }
        apply_options(entry, options);
    });
    if (!queue) {
        co_return types::CoreError{types::CoreError::NotFound{id}};
    }
    if (auto saved = co_await storage::save_queue_file(*parts_->queue_files, *queue); !saved) {
        co_return saved.error();
    }
    if (auto retuned = co_await retune_running_downloads(*parts_, *queue); !retuned) {
        co_return retuned.error();
    }
    if (co_await parts_->queue_manager->is_queue_running(id)) {
        auto mediator = CoreQueueMediator{*this};
        auto const advanced = co_await parts_->queue_manager->auto_advance_queue(id, mediator);
        if (!advanced) {
            CV_LOG_WARN(CoreLogTarget, "Failed to auto-advance queue after update: {}",
                        types::to_string(advanced.error()));
        }
    }
    co_return *queue;
}

boost::asio::awaitable<types::Result<void>> Core::delete_queue(types::Uuid id) const
{
    if (id == types::nil_uuid()) {
        co_return types::CoreError{types::CoreError::InvalidOperation{"Cannot delete default queue"}};
    }
    if (auto moved = co_await move_downloads_to_default_queue(*parts_, id); !moved) {
        co_return moved.error();
    }
    co_await parts_->queue_manager->forget_queue(id);
    co_return co_await storage::delete_queue_file(*parts_->queue_files, id);
}

boost::asio::awaitable<types::Result<void>> Core::start_queue(types::Uuid id) const
{
    auto mediator = CoreQueueMediator{*this};
    co_return co_await parts_->queue_manager->start_queue_downloads(id, mediator);
}

boost::asio::awaitable<types::Result<void>> Core::stop_queue(types::Uuid id) const
{
    auto& queues = *parts_->queue_manager;
    [[maybe_unused]] auto const stopped = co_await queues.mark_queue_stopped(id);
    // An advance that is starting downloads now finishes first; what it started is then counted as at work.
    auto const serialised = co_await queues.lock_queue_runs(id);
    auto mediator = CoreQueueMediator{*this};
    auto const at_work = co_await queue_downloads_at_work(mediator, id);
    if (!at_work) {
        co_return at_work.error();
    }
    for (auto const& download : *at_work) {
        if (auto paused = co_await pause_download(download.id); !paused) {
            co_return paused.error();
        }
    }
    co_return types::Result<void>{};
}

} // namespace corvantile::core
