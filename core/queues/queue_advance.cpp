// QueueManager::start_queue_downloads and QueueManager::auto_advance_queue: the two ways a queue's downloads are
// started by the queue rules.

#include "core/log/log.hpp"
#include "core/queues/queue_activity.hpp"
#include "core/queues/queue_manager.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::queue"};

// Wider than what an advance takes: an explicit start also picks up paused and failed downloads,
// while advance_candidates() keeps to queued ones, so the end of one download does not restart
// another that was paused.
bool is_startable(types::DownloadStatus status)
{
    using types::DownloadStatus;
    return status == DownloadStatus::Paused || status == DownloadStatus::Failed || status == DownloadStatus::Queued;
}

// The queued downloads that are not at work yet, oldest first; equal times keep the loaded order.
std::vector<types::Download> advance_candidates(std::vector<types::Download> downloads, DownloadsAtWork const& at_work)
{
    // Both tests are needed, since a download that has just been started can still be stored as
    // queued; without the second it would be resumed again and take a second place.
    std::erase_if(downloads, [&at_work](types::Download const& download) {
        return download.status != types::DownloadStatus::Queued || at_work.contains(download);
    });
    std::stable_sort(downloads.begin(), downloads.end(),
                     [](types::Download const& a, types::Download const& b) { return a.created_at < b.created_at; });
    return downloads;
}

// Resumes the downloads in order until `places` of them have started; one that fails to start takes no place.
// Gives how many started.
template<class OnStarting, class OnFailure>
boost::asio::awaitable<std::uint64_t> resume_in_turn(QueueMediator& mediator,
                                                     std::vector<types::Download> const& downloads,
                                                     std::uint64_t places,
                                                     OnStarting on_starting,
                                                     OnFailure on_failure)
{
    auto started = std::uint64_t{0};
    for (auto const& download : downloads) {
        // Checked before each resume, so zero places start nothing. With 2 places and downloads A,
        // B, C where B fails, the count goes 1, 1, 2: C gets the place B could not use.
        if (started >= places) {
            break;
        }
        on_starting(download);
        // Awaited one by one, because the outcome of this resume decides whether the next download
        // still has a place.
        auto const resumed = co_await mediator.resume_download(download.id);
        if (resumed) {
            ++started;
        } else {
            on_failure(download, resumed.error());
        }
    }
    co_return started;
}

} // namespace

boost::asio::awaitable<types::Result<void>> QueueManager::start_queue_downloads(types::Uuid id, QueueMediator& mediator)
{
    auto const queue = co_await get_queue(id);
    if (!queue) {
        co_return types::CoreError{types::CoreError::NotFound{id}};
    }
    // Marked before anything is resumed: a download that ends quickly then finds its queue
    // running, whereas auto_advance_queue() would otherwise return at its first check and leave
    // the place empty.
    co_await mark_queue_running(id);
    event_tx_.send(types::event::QueueStarted{id});
    CV_LOG_INFO(LogTarget, "Started queue: {} (max_concurrent: {})", queue->name, queue->max_concurrent);

    auto downloads = co_await mediator.queue_downloads(id);
    if (!downloads) {
        co_return downloads.error();
    }
    // Erasing keeps the mediator's newest-first order, which is the order in which the places are
    // given out below.
    std::erase_if(*downloads, [](types::Download const& download) { return !is_startable(download.status); });
    CV_LOG_INFO(LogTarget, "Found {} startable downloads in queue", downloads->size());

    // The whole limit is offered, whatever is at work already: with a limit of 3 and five
    // startable downloads, the first three that resume are started and the rest wait for an
    // advance.
    auto const started = co_await resume_in_turn(
        mediator, *downloads, queue->max_concurrent,
        [](types::Download const& download) { CV_LOG_INFO(LogTarget, "Starting download: {}", download.filename); },
        [](types::Download const& download, types::CoreError const& error) {
            CV_LOG_WARN(LogTarget, "Failed to start download {}: {}", download.id, types::to_string(error));
        });
    CV_LOG_INFO(LogTarget, "Started {} downloads", started);
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>>
QueueManager::auto_advance_queue(types::Uuid id, QueueMediator& mediator, std::optional<types::Uuid> ended)
{
    // A first look without the queue's lock, so that ends in a queue that does not run neither
    // wait nor create a lock entry for it.
    if (!co_await is_queue_running(id)) {
        co_return types::Result<void>{};
    }
    // Held to the end of the coroutine, so the count of busy downloads and the starts based on it
    // form one step; two advances interleaving here could both fill the same place.
    auto const serialised = co_await lock_queue_runs(id);
    if (!co_await is_queue_running(id)) {
        co_return types::Result<void>{}; // stopped or completed while this advance waited
    }
    auto const queue = co_await get_queue(id);
    if (!queue) {
        co_return types::CoreError{types::CoreError::NotFound{id}};
    }
    auto downloads = co_await mediator.queue_downloads(id);
    if (!downloads) {
        co_return downloads.error();
    }
    // Must follow the loading of the list. A download started between the two reads is then caught
    // by its id; with the order reversed it could be missing from the snapshot and still be listed
    // as queued.
    auto const at_work = co_await DownloadsAtWork::read(mediator);
    auto const active = static_cast<std::uint64_t>(
        std::count_if(downloads->begin(), downloads->end(), [&](types::Download const& download) {
            // The ended download may still be registered when its event is handled, and counting
            // it would hide the place it frees. An empty `ended` compares unequal to every id, so
            // nothing is left out then.
            return download.id != ended && at_work.contains(download);
        }));
    // Also guards the unsigned subtraction below, which would wrap to a huge number of places if
    // more downloads were at work than the limit allows, as after a start or a lowered limit.
    if (queue->max_concurrent <= active) {
        co_return types::Result<void>{};
    }
    auto const free_places = queue->max_concurrent - active;

    // Moves the list away, so the count above has to be finished first.
    auto const candidates = advance_candidates(std::move(*downloads), at_work);
    auto const started = co_await resume_in_turn(
        mediator, candidates, free_places,
        [](types::Download const& candidate) {
            CV_LOG_INFO(LogTarget, "Auto-starting next download in queue: {}", candidate.filename);
        },
        [](types::Download const& candidate, types::CoreError const& error) {
            CV_LOG_WARN(LogTarget, "Failed to auto-start download {}: {}", candidate.id, types::to_string(error));
        });
    // With a limit of 3 and one download at work, two places are free; if two candidates start,
    // the log reports 3 active. If none starts, that one download still keeps the queue running,
    // and its end brings the next advance.
    if (started > 0) {
        CV_LOG_INFO(LogTarget, "Auto-started {} download(s) in queue {} ({} active, {} max)", started, queue->name,
                    active + started, queue->max_concurrent);
    } else if (active == 0) {
        CV_LOG_INFO(LogTarget, "Queue '{}' has no more downloads to process, marking as completed", queue->name);
        // Takes the lock of the running set and not the queue's own lock, so it can be awaited
        // while this advance still holds the latter.
        [[maybe_unused]] auto const stopped = co_await mark_queue_stopped(id);
    }
    co_return types::Result<void>{};
}

} // namespace corvantile::core
