#pragma once

#include "core/queues/queue_mediator.hpp"
#include "types/core_error.hpp"
#include "types/download.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <vector>

namespace corvantile::core {

// DownloadsAtWork: which downloads the queue rules count as busy, read once.
//
// A download is at work from the moment it is started: its run is registered and has not marked itself ending, or
// its streaming job runs and has not been stopped. It also is while its stored status says "downloading" (a streaming
// download converting its file after its job has left the registry). Counting the registries too, and not the stored
// status alone, keeps a download that was just started from being taken for a free place before its run has recorded
// "downloading".
class DownloadsAtWork
{
public:
    [[nodiscard]] static boost::asio::awaitable<DownloadsAtWork> read(QueueMediator& mediator);

    [[nodiscard]] bool contains(types::Download const& download) const
    {
        return download.status == types::DownloadStatus::Downloading || running_.contains(download.id);
    }

private:
    explicit DownloadsAtWork(DownloadIdSet running)
        : running_(std::move(running))
    {}

    DownloadIdSet running_;
};

// The queue's downloads at work, newest first: those a stop of the queue pauses.
[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<types::Download>>>
queue_downloads_at_work(QueueMediator& mediator, types::Uuid queue_id);

} // namespace corvantile::core
