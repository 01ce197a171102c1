// Core::start_media_download: the streaming road's entrance. It builds the download's own client from the proxy
// settings in force and hands the rest to the streaming start (streaming/stream_start.hpp).

#include "core/client_setup.hpp"
#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/media/media_client.hpp"
#include "core/streaming/stream_start.hpp"

namespace corvantile::core {

boost::asio::awaitable<types::Result<types::Download>> Core::start_media_download(MediaStartRequest request) const
{
    auto const settings = co_await parts_->settings->get();
    if (!request.existing_id) {
        // A new download goes to the default folder, which a relative one would leave to chance.
        if (auto checked = check_destination_folder(settings.default_download_path); !checked) {
            co_return checked.error();
        }
    }
    auto const proxy = settings.proxy;
    auto client = media::build_media_client(proxy, client_adjustment(parts_->context));
    if (!client) {
        co_return client.error();
    }
    auto services = StreamStartServices{
        .job =
            StreamingJobServices{
                .persistence = parts_->persistence,
                .jobs = parts_->streaming_jobs,
                .filenames = parts_->filenames,
                .global_limiter = *parts_->global_limiter,
                .context = parts_->context,
                .event_tx = parts_->event_tx,
            },
        .default_folder = [settings = parts_->settings]() -> boost::asio::awaitable<std::filesystem::path> {
            co_return (co_await settings->get()).default_download_path;
        },
        .is_removed = [manager = parts_->manager](types::Uuid id) { return manager->is_removed(id); },
    };
    co_return co_await start_stream(std::move(services), std::move(request), std::move(*client));
}

} // namespace corvantile::core
