/*
 * Turns download ends from the event channel into queue advances. An event carries only the
 * download's id and new status, so the queue is looked up through the mediator before QueueManager
 * decides what to start. Each advance is awaited before the next event is received, and its
 * failure is logged rather than passed on, so one queue's error does not end the loop.
 */
#include "core/queues/queue_advance_listener.hpp"

#include "core/log/log.hpp"
#include "types/enum_table.hpp"

#include <optional>
#include <variant>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

// Paused is left out on purpose of the rule: a pause alone does not bring the next download
// forward.
bool ends_a_download(types::DownloadStatus status)
{
    using types::DownloadStatus;
    return status == DownloadStatus::Completed || status == DownloadStatus::Failed ||
           status == DownloadStatus::Cancelled;
}

boost::asio::awaitable<void>
advance(QueueManager& queues, QueueMediator& mediator, types::Uuid queue_id, std::optional<types::Uuid> ended)
{
    auto const advanced = co_await queues.auto_advance_queue(queue_id, mediator, ended);
    if (!advanced) {
        CV_LOG_WARN(LogTarget, "Failed to auto-advance queue {}: {}", queue_id, types::to_string(advanced.error()));
    }
}

boost::asio::awaitable<void>
on_download_end(QueueManager& queues, QueueMediator& mediator, types::event::DownloadStatusChanged const& changed)
{
    auto const download = co_await mediator.stored_download(changed.id);
    // Covers both a failed read and a download whose record is gone; either way there is no queue
    // id to advance.
    if (!download || !*download) {
        co_return;
    }
    auto const queue_id = (*download)->queue_id;
    CV_LOG_INFO(LogTarget, "Download {} finished with status {}, checking queue {} for next downloads", changed.id,
                types::enum_name(changed.status), queue_id);
    // The id goes along so that this download is not counted as busy while its run is still being
    // wound up.
    co_await advance(queues, mediator, queue_id, changed.id);
}

} // namespace

boost::asio::awaitable<void> queue_advance_listener(runtime::BroadcastReceiver<types::CoreEvent> receiver,
                                                    std::shared_ptr<QueueManager> queues,
                                                    std::shared_ptr<QueueMediator> mediator)
{
    for (;;) {
        auto const received = co_await receiver.recv();
        if (auto const* lagged = std::get_if<runtime::BroadcastLagged>(&received)) {
            CV_LOG_WARN(LogTarget, "Queue advance listener lagged by {} messages", lagged->skipped);
            // A copy of the ids, so the running set is not locked during the loop, where an
            // advance may need to remove its queue from that set.
            auto const running = co_await queues->running_queue_ids();
            for (auto const& queue_id : running) {
                // The skipped events are lost, so no ended download can be named.
                co_await advance(*queues, *mediator, queue_id, std::nullopt);
            }
            continue;
        }
        if (std::holds_alternative<runtime::BroadcastClosed>(received)) {
            CV_LOG_INFO(LogTarget, "Event channel closed, stopping queue advance listener");
            co_return;
        }
        // Other kinds of event give a null pointer here and are passed over.
        auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&std::get<types::CoreEvent>(received));
        if (changed != nullptr && ends_a_download(changed->status)) {
            co_await on_download_end(*queues, *mediator, *changed);
        }
    }
}

} // namespace corvantile::core
