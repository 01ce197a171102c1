// Core::resume_download: the one road by which a stored download is started or continued.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/downloads/speed_limits.hpp"
#include "core/log/log.hpp"
#include "core/media/streaming_url.hpp"
#include "core/run_settings.hpp"
#include "core/storage/download_rows.hpp"
#include "core/stored_filename.hpp"
#include "types/debug_form.hpp"

#include <optional>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

boost::asio::awaitable<types::Result<void>> resume_streaming(Core const& core, types::Download download)
{
    // The start answers the record when the job runs, and waits for a stopped job to end before it starts anew.
    CV_LOG_INFO(LogTarget, "[resume] Routing streaming download to HLS pipeline");
    auto started = co_await core.start_media_download(media_restart_request(download));
    if (!started) {
        co_return started.error();
    }
    co_return types::Result<void>{};
}

} // namespace

boost::asio::awaitable<types::Result<void>> Core::resume_download(types::Uuid id) const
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
        co_return co_await resume_streaming(*this, std::move(download));
    }

    auto const queue = co_await parts_->queue_manager->get_queue(download.queue_id);
    auto run = co_await run_settings_for(*this, download,
                                         effective_speed_limit(download.speed_limit, queue ? &*queue : nullptr));
    CV_LOG_DEBUG(LogTarget, "[resume] id={} speed={} segments={} retries={}", id, types::debug_form(run.speed_limit),
                 run.segment_count, run.max_retries);
    co_return co_await parts_->manager->resume_download(id, std::move(run));
}

} // namespace corvantile::core
