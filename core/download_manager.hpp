#pragma once

#include "core/core_context.hpp"
#include "core/http/client.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/storage/persistence.hpp"
#include "types/core_event.hpp"
#include "types/download.hpp"
#include "types/settings.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <vector>

namespace corvantile::core {

// DownloadManager: runs plain (HTTP and HTTPS) downloads and holds what every start needs: the data folder, the
// shared HTTP client, the database and the temporary-storage choice from which scratch folders are chosen.
//
// Thread safety: shared by the core; its mutable parts sit behind their own asynchronous locks.
class DownloadManager
{
public:
    DownloadManager(std::filesystem::path data_dir,
                    http::Client client,
                    storage::Persistence persistence,
                    runtime::Broadcast<types::CoreEvent> event_tx,
                    CoreContext context);

    [[nodiscard]] std::filesystem::path const& data_dir() const noexcept { return data_dir_; }
    [[nodiscard]] http::Client const& client() const noexcept { return client_; }
    [[nodiscard]] storage::Persistence const& persistence() const noexcept { return persistence_; }
    [[nodiscard]] CoreContext const& context() const noexcept { return context_; }

    // Replaces the temporary-storage choice; downloads started afterwards use it, running ones keep their folder.
    boost::asio::awaitable<void> set_temp_storage(types::TempStorageSettings temp_storage);
    [[nodiscard]] boost::asio::awaitable<types::TempStorageSettings> temp_storage() const;

    // Every stored download, newest first, after turning those left "downloading" by an earlier run into
    // "paused" (no event: nothing runs at start-up). Used once, by core start-up.
    boost::asio::awaitable<types::Result<std::vector<types::Download>>> restore_downloads();

private:
    std::filesystem::path data_dir_;
    http::Client client_;
    storage::Persistence persistence_;
    runtime::Broadcast<types::CoreEvent> event_tx_;
    CoreContext context_;

    mutable runtime::AsyncRwLock temp_storage_lock_;
    types::TempStorageSettings temp_storage_; // guarded by temp_storage_lock_
};

} // namespace corvantile::core
