#include "core/run_settings.hpp"

#include "core/core_parts.hpp"
#include "core/downloads/credential_lookup.hpp"

namespace corvantile::core {

boost::asio::awaitable<RunSettings>
run_settings_for(Core const& core, types::Download const& download, SpeedLimit speed_limit)
{
    auto const& parts = CoreParts::of(core);
    auto run = RunSettings{};
    run.speed_limit = speed_limit;
    auto const current = co_await parts.settings->get();
    // The download's own plan when it has one; the queue's segment count plays no part.
    run.segment_count =
        download.segments.empty() ? current.default_segments : static_cast<std::uint32_t>(download.segments.size());
    run.max_retries = current.max_retries;
    run.retry_delay_seconds = current.retry_delay_seconds;
    // Asked for the URL the requests go to: after a redirect that is the host that demanded a login.
    run.login = co_await find_credential_for_url(parts.persistence, parts.context.executor,
                                                 download.final_url.value_or(download.url));
    co_return run;
}

MediaStartRequest media_restart_request(types::Download const& download)
{
    auto request = MediaStartRequest{};
    request.master_url = download.url;
    request.filename = download.filename;
    request.cookies = download.cookies;
    request.start_now = true;
    request.existing_id = download.id;
    return request;
}

} // namespace corvantile::core
