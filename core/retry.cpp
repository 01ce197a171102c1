// Core::retry_download: a stopped, failed or finished download starts again.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/downloads/download_manager.hpp"
#include "core/downloads/speed_limits.hpp"
#include "core/log/log.hpp"
#include "core/media/streaming_url.hpp"
#include "core/run_settings.hpp"
#include "core/storage/download_rows.hpp"
#include "core/stored_filename.hpp"

#include <algorithm>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

bool has_progress(types::Download const& download)
{
    return std::any_of(download.segments.begin(), download.segments.end(),
                       [](types::Segment const& segment) { return segment.downloaded > 0; });
}

// Queued again for a new run. A completed download's parts are gone after its merge, so it starts from scratch
// and its run replaces the finished file.
void reset_for_retry(types::Download& download)
{
    auto const keep_progress = has_progress(download) && download.status != types::DownloadStatus::Completed;
    if (keep_progress) {
        CV_LOG_INFO(LogTarget, "Retrying download {} with existing segments ({})", download.id,
                    download.segments.size());
    } else {
        CV_LOG_INFO(LogTarget, "Retrying download {} from scratch (no existing progress)", download.id);
        download.downloaded = 0;
        download.segments.clear();
        download.completed_at.reset();
    }
    download.status = types::DownloadStatus::Queued;
    download.error.reset();
    ++download.retry_count;
}

} // namespace

boost::asio::awaitable<types::Result<void>> Core::retry_download(types::Uuid id) const
{
    auto loaded = co_await storage::require_download(parts_->persistence, id);
    if (!loaded) {
        co_return loaded.error();
    }
    auto download = std::move(*loaded);
    if (auto fitted = co_await fit_stored_filename(*this, download); !fitted) {
        co_return fitted.error();
    }

    if (media::is_streaming_url(download.url)) {
        CV_LOG_INFO(LogTarget, "[retry] Routing streaming download to HLS pipeline");
        auto started = co_await start_media_download(media_restart_request(download));
        if (!started) {
            co_return started.error();
        }
        co_return types::Result<void>{};
    }

    // Reloaded and saved under the registry's hold, so that a deletion meanwhile is not undone by this save.
    // g++ 12: named before co_await (HACKING.md)
    auto const reset = DownloadManager::RecordEdit{[](types::Download& record) {
        reset_for_retry(record);
        return LimitChange::unchanged();
    }};
    auto saved = co_await parts_->manager->edit_download(id, reset);
    if (!saved) {
        co_return saved.error();
    }
    download = std::move(*saved);
    emit_event(types::event::DownloadUpdated{download});
    auto run = co_await run_settings_for(*this, download, speed_limit_of(download.speed_limit));
    co_return co_await parts_->manager->start_download(std::move(download), std::move(run));
}

} // namespace corvantile::core
