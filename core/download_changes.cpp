// Core::update_download, delete_download, clear_all_downloads and set_download_destination: the user's changes to
// stored downloads, and is_download_running and is_download_file, which they and the shell ask.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/downloads/download_files.hpp"
#include "core/downloads/speed_limits.hpp"
#include "core/engine/merge.hpp"
#include "core/media/streaming_url.hpp"
#include "core/naming/filename_folder.hpp"
#include "core/runtime/async_mutex.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/scratch_folders.hpp"
#include "core/streaming/streaming_jobs.hpp"

#include <algorithm>
#include <vector>

namespace corvantile::core {

namespace {

// A null own limit lets a running download fall back to its queue's limit.
boost::asio::awaitable<types::Result<void>>
change_speed_limit(Core const& core, types::Uuid id, std::optional<std::uint64_t> own_limit)
{
    auto const& parts = CoreParts::of(core);
    auto const download = co_await storage::require_download(parts.persistence, id);
    if (!download) {
        co_return download.error();
    }
    auto const queue = co_await parts.queue_manager->get_queue(download->queue_id);
    auto const rate = effective_speed_limit(own_limit, queue ? &*queue : nullptr);
    co_return co_await parts.manager->set_download_speed_limit(id, own_limit, rate);
}

// Completes once neither a run nor a streaming job of the download is left.
boost::asio::awaitable<void> wait_until_stopped(Core const& core, types::Uuid id)
{
    auto const& parts = CoreParts::of(core);
    co_await parts.manager->wait_for_run_end(id);
    co_await parts.streaming_jobs->wait_for_end(id);
}

// Cancels each of `running`, announcing each, and waits until their runs have ended.
boost::asio::awaitable<types::Result<void>> stop_all(Core const& core, std::vector<types::Uuid> const& running)
{
    for (auto const& id : running) {
        if (auto cancelled = co_await core.cancel_download(id); !cancelled) {
            co_return cancelled.error();
        }
        co_await wait_until_stopped(core, id);
    }
    co_return types::Result<void>{};
}

// Holds the advances of every queue of the downloads, taken in one order so that two holders never wait on each
// other. An advance that is starting downloads now finishes first; what it started then counts as running.
boost::asio::awaitable<std::vector<runtime::AsyncMutex::Guard>>
hold_queue_advances(Core const& core, std::vector<types::Download> const& downloads)
{
    auto queue_ids = std::vector<types::Uuid>{};
    queue_ids.reserve(downloads.size());
    for (auto const& download : downloads) {
        queue_ids.push_back(download.queue_id);
    }
    std::sort(queue_ids.begin(), queue_ids.end());
    queue_ids.erase(std::unique(queue_ids.begin(), queue_ids.end()), queue_ids.end());
    auto guards = std::vector<runtime::AsyncMutex::Guard>{};
    guards.reserve(queue_ids.size());
    for (auto const& id : queue_ids) {
        guards.push_back(co_await CoreParts::of(core).queue_manager->lock_queue_runs(id));
    }
    co_return guards;
}

// Removes what the download left on disk: its finished file when `delete_file` and it completed, its part files
// and emptied scratch folders, a merge's leftover and a streaming download's segment folder.
boost::asio::awaitable<void> remove_download_files(Core const& core, types::Download const& loaded, bool delete_file)
{
    auto const& parts = CoreParts::of(core);
    auto const finished = delete_file && loaded.status == types::DownloadStatus::Completed
                              ? std::optional{loaded.destination / loaded.filename}
                              : std::nullopt;
    // The run may have saved its segment plan, and made its part files, after the first load: the record it left
    // names them all.
    auto const left = co_await storage::get_download(parts.persistence, loaded.id);
    auto const& record = left && *left ? **left : loaded;
    auto const temp_storage = co_await parts.manager->temp_storage();
    auto const folders = storage::temp_dir_candidates(temp_storage, record.destination, parts.manager->data_dir());
    co_await runtime::blocking(*parts.context.blocking_pool, [&finished, &record, &folders] {
        if (finished) {
            remove_finished_file(*finished);
        }
        remove_part_files(record, folders);
        remove_part_files_of(folders, {record.id}); // parts its record no longer names
        engine::remove_merge_leftover(record.destination / record.filename, record.id);
        if (media::is_streaming_url(record.url)) {
            remove_segment_folder(record);
        }
    });
}

} // namespace

boost::asio::awaitable<types::Result<void>> Core::update_download(types::Uuid id, DownloadUpdate update) const
{
    if (update.destination) {
        if (auto checked = check_destination_folder(*update.destination); !checked) {
            co_return checked.error();
        }
    }
    if (update.speed_limit) {
        if (auto changed = co_await change_speed_limit(*this, id, update.speed_limit->limit); !changed) {
            co_return changed.error();
        }
    }
    if (!update.category && !update.destination && !update.queue_id) {
        auto const download = co_await storage::require_download(parts_->persistence, id);
        if (!download) {
            co_return download.error();
        }
        co_return types::Result<void>{};
    }

    auto new_queue_limit = std::optional<std::uint64_t>{};
    if (update.queue_id) {
        auto const queue = co_await parts_->queue_manager->get_queue(*update.queue_id);
        if (!queue) {
            co_return types::CoreError::NotFound{*update.queue_id};
        }
        new_queue_limit = queue->speed_limit;
    }
    auto const edit = [&update, new_queue_limit](types::Download& download) {
        if (update.category) {
            download.category_id = update.category->category;
        }
        if (update.destination) {
            download.destination = *update.destination;
        }
        if (!update.queue_id || *update.queue_id == download.queue_id) {
            return LimitChange::unchanged();
        }
        download.queue_id = *update.queue_id;
        return follow_queue_limit(download.speed_limit, new_queue_limit);
    };
    if (auto edited = co_await parts_->manager->edit_download(id, edit); !edited) {
        co_return edited.error();
    }
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> Core::delete_download(types::Uuid id, bool delete_file) const
{
    auto const download = co_await storage::get_download(parts_->persistence, id);
    if (!download) {
        co_return download.error();
    }
    // First, so that a start already under way (a retry, a queue's advance) cannot begin a run after the files
    // are removed.
    co_await parts_->manager->remove_download(id);
    if (auto cancelled = co_await cancel_download(id); !cancelled) {
        co_await parts_->manager->keep_download(id);
        co_return cancelled.error();
    }
    // The run's workers, or the streaming job's fetches, may still write until it has ended.
    co_await wait_until_stopped(*this, id);
    if (*download) {
        co_await remove_download_files(*this, **download, delete_file);
    }
    if (auto deleted = co_await storage::delete_download_row(parts_->persistence, id); !deleted) {
        co_await parts_->manager->keep_download(id);
        co_return deleted.error();
    }
    emit_event(types::event::DownloadRemoved{id});
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> Core::clear_all_downloads() const
{
    auto const downloads = co_await get_downloads();
    if (!downloads) {
        co_return downloads.error();
    }
    // Each cancel below frees a place in its queue: no advance may fill it with a download being cleared, which
    // would run on and store its row again. The advances held back run once the rows are gone.
    auto const held_advances = co_await hold_queue_advances(*this, *downloads);
    // Which downloads are at work is read first: the removal below takes their runs out without a word, and each is
    // then cancelled and announced, as a deletion does.
    auto running = std::vector<types::Uuid>{};
    for (auto const& download : *downloads) {
        if (co_await is_download_running(download.id)) {
            running.push_back(download.id);
        }
    }
    // No start that is under way (a retry, an automatic start) may begin a run once its download is cleared.
    for (auto const& download : *downloads) {
        co_await parts_->manager->remove_download(download.id);
    }
    auto cleared = co_await stop_all(*this, running);
    auto deleted = std::size_t{0};
    while (cleared && deleted < downloads->size()) {
        cleared = co_await storage::delete_download_row(parts_->persistence, (*downloads)[deleted].id);
        deleted += cleared ? 1 : 0;
    }
    // The records that stay after a failure may start again.
    for (auto kept = deleted; kept < downloads->size() && !cleared; ++kept) {
        co_await parts_->manager->keep_download((*downloads)[kept].id);
    }
    co_return cleared;
}

boost::asio::awaitable<bool> Core::is_download_running(types::Uuid id) const
{
    if (parts_->streaming_jobs) {
        // g++ 12: named before co_await (HACKING.md)
        auto const streaming = co_await parts_->streaming_jobs->contains(id);
        if (streaming) {
            co_return true;
        }
    }
    // A plain download counts as running until its task has ended, also while a cancelled one winds down.
    if (!parts_->manager) {
        co_return false;
    }
    co_return co_await parts_->manager->is_running(id);
}

boost::asio::awaitable<types::Result<bool>> Core::is_download_file(std::filesystem::path const& path) const
{
    auto const downloads = co_await get_downloads();
    if (!downloads) {
        co_return downloads.error();
    }
    auto const folder = naming::filename_folder_key(path.parent_path());
    auto const name = path.filename().native();
    co_return std::any_of(downloads->begin(), downloads->end(), [&](types::Download const& download) {
        return download.filename == name && naming::filename_folder_key(download.destination) == folder;
    });
}

boost::asio::awaitable<types::Result<void>> Core::set_download_destination(types::Uuid id,
                                                                           std::filesystem::path destination) const
{
    if (auto checked = check_destination_folder(destination); !checked) {
        co_return checked.error();
    }
    // Through the registry, like the user's other edits: a download being deleted is not stored again.
    auto const edit = [&destination](types::Download& download) {
        download.destination = destination;
        return LimitChange::unchanged();
    };
    auto edited = co_await parts_->manager->edit_download(id, edit);
    if (!edited) {
        co_return edited.error();
    }
    emit_event(types::event::DownloadUpdated{std::move(*edited)});
    co_return types::Result<void>{};
}

} // namespace corvantile::core
