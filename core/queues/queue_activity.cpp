/*
 * Narrows a queue's stored downloads to those at work, testing every entry against a single
 * snapshot; a failed load is returned before any snapshot is read.
 */
#include "core/queues/queue_activity.hpp"

namespace corvantile::core {

boost::asio::awaitable<DownloadsAtWork> DownloadsAtWork::read(QueueMediator& mediator)
{
    co_return DownloadsAtWork{co_await mediator.downloads_at_work()};
}

boost::asio::awaitable<types::Result<std::vector<types::Download>>> queue_downloads_at_work(QueueMediator& mediator,
                                                                                            types::Uuid queue_id)
{
    auto downloads = co_await mediator.queue_downloads(queue_id);
    if (!downloads) {
        co_return downloads.error();
    }
    // Read after the list: a download started in between is still listed as queued, yet its id is
    // already found here.
    auto const at_work = co_await DownloadsAtWork::read(mediator);
    std::erase_if(*downloads, [&at_work](types::Download const& download) { return !at_work.contains(download); });
    co_return std::move(*downloads);
}

} // namespace corvantile::core
