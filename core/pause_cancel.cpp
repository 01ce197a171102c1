// Core::pause_download and Core::cancel_download: a running streaming job, then a stored streaming link, then
// everything else through the download manager.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/log/log.hpp"
#include "core/media/streaming_url.hpp"
#include "core/storage/download_rows.hpp"

#include <optional>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

// Records `status` and announces it once stored; a completed download keeps its status, unannounced.
boost::asio::awaitable<types::Result<void>>
record_status(Core const& core, types::Uuid id, types::DownloadStatus status)
{
    auto stored = co_await storage::record_stop(CoreParts::of(core).persistence, id, status);
    if (!stored) {
        co_return stored.error();
    }
    if (*stored) {
        core.emit_event(types::event::DownloadStatusChanged{id, status, std::nullopt});
    }
    co_return types::Result<void>{};
}

// The streaming cases of pausing (`status` Paused) and cancelling (Cancelled): none when the download is neither
// a running streaming job nor a stored streaming link.
boost::asio::awaitable<std::optional<types::Result<void>>>
stop_streaming(Core const& core, types::Uuid id, types::DownloadStatus status)
{
    auto recorded = types::Result<void>{};
    // g++ 12: named before co_await (HACKING.md)
    auto const record = StreamingJobs::Record{[&]() -> boost::asio::awaitable<void> {
        if (status == types::DownloadStatus::Paused) {
            CV_LOG_INFO(LogTarget, "Paused HLS download {} — aborted all segment tasks", id);
        } else {
            CV_LOG_INFO(LogTarget, "Cancelled HLS download {} — aborted all segment tasks", id);
        }
        recorded = co_await record_status(core, id, status); // in the registry's hold, as the job's own end
    }};
    switch (co_await CoreParts::of(core).streaming_jobs->stop(id, record)) {
    case StreamingJobs::StopOutcome::TooLate:
        // The job has recorded its completion and only clears its segment folder.
        CV_LOG_INFO(LogTarget, "HLS download {} has just completed; nothing to stop", id);
        co_return types::Result<void>{};
    case StreamingJobs::StopOutcome::Stopped:
        co_return recorded;
    case StreamingJobs::StopOutcome::NoJob:
        break;
    }
    // A record that cannot be read is treated as a plain download.
    auto const download = co_await storage::get_download(CoreParts::of(core).persistence, id);
    if (download && *download && media::is_streaming_url((*download)->url)) {
        co_return co_await record_status(core, id, status);
    }
    co_return std::nullopt;
}

} // namespace

boost::asio::awaitable<types::Result<void>> Core::pause_download(types::Uuid id) const
{
    if (auto stopped = co_await stop_streaming(*this, id, types::DownloadStatus::Paused)) {
        co_return std::move(*stopped);
    }
    co_return co_await parts_->manager->pause_download(id);
}

boost::asio::awaitable<types::Result<void>> Core::cancel_download(types::Uuid id) const
{
    if (auto stopped = co_await stop_streaming(*this, id, types::DownloadStatus::Cancelled)) {
        co_return std::move(*stopped);
    }
    co_return co_await parts_->manager->cancel_active_download(id);
}

} // namespace corvantile::core
