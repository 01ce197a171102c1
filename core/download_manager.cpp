/*
 * Holds the data folder, HTTP client, database handle and event channel it was built with, and
 * guards the temporary-storage choice with an asynchronous read/write lock. The choice starts at
 * the default and stays there until set_temp_storage replaces it. restore_downloads works on the
 * database alone: it reads the stored records, then resets the stored status of those still marked
 * as downloading.
 */
#include "core/download_manager.hpp"

#include "core/log/log.hpp"
#include "core/storage/download_rows.hpp"

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::engine::manager"};

} // namespace

DownloadManager::DownloadManager(std::filesystem::path data_dir,
                                 http::Client client,
                                 storage::Persistence persistence,
                                 runtime::Broadcast<types::CoreEvent> event_tx,
                                 CoreContext context)
    : data_dir_(std::move(data_dir))
    , client_(std::move(client))
    , persistence_(std::move(persistence))
    , event_tx_(std::move(event_tx))
    , context_(std::move(context))
    , temp_storage_(types::default_temp_storage())
{}

boost::asio::awaitable<void> DownloadManager::set_temp_storage(types::TempStorageSettings temp_storage)
{
    auto guard = co_await temp_storage_lock_.write();
    temp_storage_ = std::move(temp_storage);
}

boost::asio::awaitable<types::TempStorageSettings> DownloadManager::temp_storage() const
{
    auto guard = co_await temp_storage_lock_.read();
    // The copy is made while guard is alive, so a later set_temp_storage cannot change what the
    // caller got.
    co_return temp_storage_;
}

boost::asio::awaitable<types::Result<std::vector<types::Download>>> DownloadManager::restore_downloads()
{
    auto downloads = co_await storage::load_all(persistence_);
    if (!downloads) {
        co_return downloads.error();
    }
    CV_LOG_INFO(LogTarget, "Loaded {} downloads from database", downloads->size());
    for (auto const& download : *downloads) {
        if (download.status != types::DownloadStatus::Downloading) {
            continue;
        }
        CV_LOG_DEBUG(LogTarget, "Resetting stale Downloading → Paused: {}", download.filename);
        // Written one at a time: the first failed write ends the restore with its error, and rows
        // reset before it are not put back.
        auto reset = co_await storage::update_download_status(persistence_, download.id, types::DownloadStatus::Paused,
                                                              std::nullopt);
        if (!reset) {
            co_return reset.error();
        }
    }
    co_return std::move(*downloads);
}

} // namespace corvantile::core
