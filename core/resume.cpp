// Core::resume_download: the one road by which a stored download is started or continued.

#include "core/core.hpp"
#include "core/credential_lookup.hpp"
#include "core/effective_limit.hpp"
#include "core/log/log.hpp"
#include "core/media/streaming_url.hpp"
#include "core/storage/download_rows.hpp"
#include "types/debug_form.hpp"

#include <optional>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

boost::asio::awaitable<bool> streaming_job_running(HlsJobs const& hls_jobs, types::Uuid id)
{
    auto const guard = co_await hls_jobs.lock.read();
    co_return hls_jobs.jobs.contains(id);
}

boost::asio::awaitable<types::Result<void>> resume_streaming(Core const& core, types::Download download)
{
    if (co_await streaming_job_running(*core.hls_jobs, download.id)) {
        CV_LOG_DEBUG(LogTarget, "[resume] HLS {} already active, skipping", download.id);
        co_return types::Result<void>{};
    }
    CV_LOG_INFO(LogTarget, "[resume] Routing streaming download to HLS pipeline");
    auto request = MediaStartRequest{};
    request.master_url = download.url;
    request.filename = download.filename;
    request.cookies = download.cookies;
    request.start_now = true;
    request.existing_id = download.id;
    auto started = co_await core.start_media_download(std::move(request));
    if (!started) {
        co_return started.error();
    }
    co_return types::Result<void>{};
}

} // namespace

boost::asio::awaitable<types::Result<void>> Core::resume_download(types::Uuid id) const
{
    auto loaded = co_await storage::get_download(manager->persistence(), id);
    if (!loaded) {
        co_return loaded.error();
    }
    if (!*loaded) {
        co_return types::CoreError{types::CoreError::NotFound{id}};
    }
    auto download = std::move(**loaded);
    if (media::is_streaming_url(download.url)) {
        co_return co_await resume_streaming(*this, std::move(download));
    }

    auto const queue = co_await queue_manager->get_queue(download.queue_id);
    auto run = RunSettings{};
    run.speed_limit = effective_speed_limit(download.speed_limit, queue ? &*queue : nullptr);
    {
        auto const guard = co_await settings->lock.read();
        auto const& current = settings->value;
        // The download's own plan when it has one; the queue's segment count plays no part.
        run.segment_count =
            download.segments.empty() ? current.default_segments : static_cast<std::uint32_t>(download.segments.size());
        run.max_retries = current.max_retries;
        run.retry_delay_seconds = current.retry_delay_seconds;
    }
    CV_LOG_DEBUG(LogTarget, "[resume] id={} speed={} segments={} retries={}", id, types::debug_form(run.speed_limit),
                 run.segment_count, run.max_retries);
    // Asked for the URL the requests go to: after a redirect that is the host that demanded a login.
    run.login = co_await find_credential_for_url(manager->persistence(), manager->context().executor,
                                                 download.final_url.value_or(download.url));
    co_return co_await manager->resume_download(id, std::move(run));
}

} // namespace corvantile::core
