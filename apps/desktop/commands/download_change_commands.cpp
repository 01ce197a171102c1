#include "apps/desktop/commands/download_change_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "apps/desktop/commands/download_files.hpp"
#include "core/core_parts.hpp"
#include "core/engine/merge.hpp"
#include "core/media/streaming_url.hpp"
#include "core/runtime/async_mutex.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/scratch_folders.hpp"
#include "core/streaming_job.hpp"

#include <algorithm>
#include <vector>

namespace corvantile::desktop {

namespace {

using RateChange = std::optional<std::optional<std::uint64_t>>;

boost::asio::awaitable<CommandResult<std::optional<types::Download>>> find_download(core::Core const& core,
                                                                                    types::Uuid id)
{
    auto loaded = co_await storage::get_download(core.parts().persistence, id);
    if (!loaded) {
        co_return core_failure(loaded.error());
    }
    co_return std::move(*loaded);
}

// The speed limit of queue `id`; none when the queue has none or is not known.
boost::asio::awaitable<std::optional<std::uint64_t>> queue_limit(core::Core const& core, types::Uuid id)
{
    auto const queue = co_await core.parts().queue_manager->get_queue(id);
    co_return queue ? queue->speed_limit : std::nullopt;
}

// A null own limit lets a running download fall back to its queue's limit.
boost::asio::awaitable<CommandResult<void>>
change_speed_limit(core::Core const& core, types::Uuid id, std::optional<std::uint64_t> own_limit)
{
    auto const download = co_await load_download(core, id);
    if (!download) {
        co_return download.error();
    }
    auto rate = own_limit;
    if (!rate) {
        rate = co_await queue_limit(core, download->queue_id);
    }
    if (auto set = co_await core.parts().manager->set_download_speed_limit(id, own_limit, rate); !set) {
        co_return core_failure(set.error());
    }
    co_return CommandResult<void>{};
}

// The category a text names: a download identifier text in any of its forms; any other text names none.
std::optional<types::Uuid> category_of(std::optional<std::string> const& text)
{
    if (!text) {
        return std::nullopt;
    }
    auto const parsed = types::parse_uuid(*text);
    return parsed ? std::optional{*parsed} : std::nullopt;
}

// Completes once neither a run nor a streaming job of the download is left.
boost::asio::awaitable<void> wait_until_stopped(core::Core const& core, types::Uuid id)
{
    co_await core.parts().manager->wait_for_run_end(id);
    co_await core.parts().streaming_jobs->wait_for_end(id);
}

// Cancels every download whose task runs, announcing each, and waits until their runs have ended.
boost::asio::awaitable<CommandResult<void>>
stop_all(core::Core const& core, std::vector<types::Download> const& downloads, RunningCheck const& running)
{
    for (auto const& download : downloads) {
        if (!co_await running(core, download.id)) {
            continue;
        }
        if (auto cancelled = co_await core.cancel_download(download.id); !cancelled) {
            co_return core_failure(cancelled.error());
        }
        co_await wait_until_stopped(core, download.id);
    }
    co_return CommandResult<void>{};
}

// Holds the advances of every queue of the downloads, taken in one order so that two holders never wait on each
// other. An advance that is starting downloads now finishes first; what it started then counts as running.
boost::asio::awaitable<std::vector<runtime::AsyncMutex::Guard>>
hold_queue_advances(core::Core const& core, std::vector<types::Download> const& downloads)
{
    auto queue_ids = std::vector<types::Uuid>{};
    queue_ids.reserve(downloads.size());
    for (auto const& download : downloads) {
        queue_ids.push_back(download.queue_id);
    }
    std::ranges::sort(queue_ids);
    auto const duplicates = std::ranges::unique(queue_ids);
    queue_ids.erase(duplicates.begin(), duplicates.end());
    auto guards = std::vector<runtime::AsyncMutex::Guard>{};
    guards.reserve(queue_ids.size());
    for (auto const& id : queue_ids) {
        guards.push_back(co_await core.parts().queue_manager->lock_queue_runs(id));
    }
    co_return guards;
}

} // namespace

boost::asio::awaitable<CommandResult<Answer>> update_download(CommandContext const& context, UpdateDownloadArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    auto const id = target->id;
    auto const& core = target->lease.core();
    auto const& updates = args.updates;
    if (updates.speed_limit) {
        if (auto changed = co_await change_speed_limit(core, id, *updates.speed_limit); !changed) {
            co_return changed.error();
        }
    }
    if (!updates.category_id && !updates.destination && !updates.queue_id) {
        auto const download = co_await load_download(core, id);
        if (!download) {
            co_return download.error();
        }
        co_return null_answer();
    }

    auto new_queue_limit = std::optional<std::uint64_t>{};
    if (updates.queue_id) {
        auto const queue = co_await core.parts().queue_manager->get_queue(*updates.queue_id);
        if (!queue) {
            co_return core_failure(types::CoreError::NotFound{*updates.queue_id});
        }
        new_queue_limit = queue->speed_limit;
    }
    auto const edit = [&updates, new_queue_limit](types::Download& download) -> RateChange {
        if (updates.category_id) {
            download.category_id = category_of(*updates.category_id);
        }
        if (updates.destination) {
            download.destination = *updates.destination;
        }
        if (!updates.queue_id || *updates.queue_id == download.queue_id) {
            return std::nullopt;
        }
        download.queue_id = *updates.queue_id;
        // Only a download without its own limit runs at its queue's.
        return download.speed_limit ? RateChange{} : RateChange{new_queue_limit};
    };
    if (auto edited = co_await core.parts().manager->edit_download(id, edit); !edited) {
        co_return core_failure(edited.error());
    }
    co_return null_answer();
}

boost::asio::awaitable<CommandResult<Answer>> delete_download(CommandContext const& context, DeleteDownloadArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    auto const id = target->id;
    auto const& core = target->lease.core();
    auto const download = co_await find_download(core, id);
    if (!download) {
        co_return download.error();
    }
    if (auto cancelled = co_await core.cancel_download(id); !cancelled) {
        co_return core_failure(cancelled.error());
    }
    // The run's workers, or the streaming job's fetches, may still write until it has ended.
    co_await wait_until_stopped(core, id);

    if (*download) {
        auto const finished = args.delete_file && (*download)->status == types::DownloadStatus::Completed
                                  ? std::optional{(*download)->destination / (*download)->filename}
                                  : std::nullopt;
        // The run may have saved its segment plan, and made its part files, after the load above: the record it
        // left names them all.
        auto const left = co_await find_download(core, id);
        auto const& record = left && *left ? **left : **download;
        auto const temp_storage = co_await core.parts().manager->temp_storage();
        auto const folders =
            storage::temp_dir_candidates(temp_storage, record.destination, core.parts().manager->data_dir());
        co_await runtime::blocking(*core.parts().context.blocking_pool, [&finished, &record, &folders] {
            if (finished) {
                remove_finished_file(*finished);
            }
            remove_part_files(record, folders);
            engine::remove_merge_leftover(record.destination / record.filename, record.id);
            if (media::is_streaming_url(record.url)) {
                remove_segment_folder(record);
            }
        });
    }
    if (auto deleted = co_await storage::delete_download_row(core.parts().persistence, id); !deleted) {
        co_return core_failure(deleted.error());
    }
    core.emit_event(types::event::DownloadRemoved{id});
    co_return null_answer();
}

boost::asio::awaitable<CommandResult<Answer>> clear_all_downloads(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const& core = lease->core();
    auto const downloads = co_await core.get_downloads();
    if (!downloads) {
        co_return core_failure(downloads.error());
    }
    // Each cancel below frees a place in its queue: no advance may fill it with a download being cleared, which
    // would run on and store its row again. The advances held back run once the rows are gone.
    auto const held_advances = co_await hold_queue_advances(core, *downloads);
    if (auto stopped = co_await stop_all(core, *downloads, context.desktop.download_running); !stopped) {
        co_return stopped.error();
    }
    for (auto const& download : *downloads) {
        if (auto deleted = co_await storage::delete_download_row(core.parts().persistence, download.id); !deleted) {
            co_return core_failure(deleted.error());
        }
    }
    co_return null_answer();
}

} // namespace corvantile::desktop
