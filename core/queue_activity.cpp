/*
 * Finds the downloads at work by merging the manager's unended runs with the ids of the streaming
 * jobs, then keeps a queue's stored downloads that are in that set.
 */
#include "core/queue_activity.hpp"

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/storage/download_rows.hpp"
#include "core/streaming_job.hpp"

namespace corvantile::core {

boost::asio::awaitable<DownloadsAtWork> DownloadsAtWork::read(Core const& core)
{
    auto running = co_await core.parts().manager->unended_runs();
    for (auto const& id : co_await core.parts().streaming_jobs->ids_at_work()) {
        running.insert(id);
    }
    co_return DownloadsAtWork{std::move(running)};
}

boost::asio::awaitable<types::Result<std::vector<types::Download>>> queue_downloads_at_work(Core const& core,
                                                                                            types::Uuid queue_id)
{
    auto downloads = co_await storage::load_queue_downloads(core.parts().persistence, queue_id);
    if (!downloads) {
        co_return downloads.error();
    }
    // One snapshot serves the whole list; a download that starts or ends after it is not reflected
    // in the result.
    auto const at_work = co_await DownloadsAtWork::read(core);
    // The remaining downloads keep the order in which they were loaded.
    std::erase_if(*downloads, [&at_work](types::Download const& download) { return !at_work.contains(download); });
    co_return std::move(*downloads);
}

} // namespace corvantile::core
