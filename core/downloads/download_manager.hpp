#pragma once

#include "core/core_context.hpp"
#include "core/downloads/download_registry.hpp"
#include "core/downloads/speed_limits.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/engine/request_auth.hpp"
#include "core/http/client.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/storage/persistence.hpp"
#include "types/core_event.hpp"
#include "types/download.hpp"
#include "types/settings.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace corvantile::core {

// What one start of a download's task runs with; a running task keeps it whatever the settings become.
struct RunSettings
{
    SpeedLimit speed_limit{};
    std::uint32_t segment_count = 1;
    std::uint32_t max_retries = 0; // per segment
    std::uint32_t retry_delay_seconds = 0;
    std::optional<engine::SiteLogin> login{};
};

// DownloadManager: runs plain (HTTP and HTTPS) downloads and holds what every start needs: the data folder, the
// shared HTTP client, the database and the temporary-storage choice from which scratch folders are chosen.
//
// RUNNING DOWNLOADS
//   The registry (download_registry.hpp) holds each running download's pause and cancel flags and its rate
//   limiter, shared with its task. start_download() registers a run and spawns its task on a strand of the
//   core's executor; the task unregisters its own run when it has ended. Pausing raises the flag and leaves the
//   task to wind down and record its end; cancelling takes the entry out at once and records "cancelled" itself.
//   A resume unpauses a registered run in place unless the run has already marked itself ending; otherwise it
//   starts a new run from the stored record, which waits for the previous run's end before it begins.
//
// Thread safety: shared by the core; its mutable parts sit behind their own asynchronous locks.
class DownloadManager
{
public:
    DownloadManager(std::filesystem::path data_dir,
                    http::Client client,
                    storage::Persistence persistence,
                    runtime::Broadcast<types::CoreEvent> event_tx,
                    CoreContext context,
                    engine::RateLimiter global_limiter);

    [[nodiscard]] std::filesystem::path const& data_dir() const noexcept { return data_dir_; }

    // Replaces the temporary-storage choice; downloads started afterwards use it, running ones keep their folder.
    boost::asio::awaitable<void> set_temp_storage(types::TempStorageSettings temp_storage);
    [[nodiscard]] boost::asio::awaitable<types::TempStorageSettings> temp_storage() const;

    // Retunes the global bucket (none or 0: unlimited); running transfers, streaming ones included, follow from
    // their next grant.
    boost::asio::awaitable<void> set_global_speed_limit(std::optional<std::uint64_t> speed_limit);

    // Every stored download, newest first, after removing the part files a completed download left (a kill
    // between its merge and their removal), turning those left "downloading" by an earlier run into "paused"
    // (no event: nothing runs at start-up) and giving each of them, when it has segments, the count of bytes its
    // part files hold, as a resume will find them. Blocks on the file system through the blocking pool.
    // Used once, by core start-up.
    boost::asio::awaitable<types::Result<std::vector<types::Download>>> restore_downloads();

    // Starts the download's task unless the download is registered already ("Download {} is already running",
    // success). Sends no event and writes nothing: the task records "downloading" when it begins. NotFound, and
    // nothing starts, once remove_download() has been called for it.
    boost::asio::awaitable<types::Result<void>> start_download(types::Download download, RunSettings settings);
    // The download is being deleted: its run, if any, is cancelled (no status recorded), and no start or edit of
    // it goes through any more, also one that loaded the record before. Called before its files are removed.
    boost::asio::awaitable<void> remove_download(types::Uuid id);
    // Its deletion failed and the record stays: it may be started and edited again.
    boost::asio::awaitable<void> keep_download(types::Uuid id);
    // Whether remove_download() has been called for it, and keep_download() not since.
    [[nodiscard]] boost::asio::awaitable<bool> is_removed(types::Uuid id) const;
    // Takes the download out of the registry and raises its cancel flag, then records "cancelled" and announces
    // it, also for a download that is not running, but a completed download keeps its status (no event). The
    // storage error of that write is returned (no event then).
    boost::asio::awaitable<types::Result<void>> cancel_active_download(types::Uuid id);
    // Stores `speed_limit` as the download's own limit and retunes its running task, if any, to `effective_limit`
    // (none or 0: unlimited). NotFound without a record. No event.
    boost::asio::awaitable<types::Result<void>> set_download_speed_limit(types::Uuid id,
                                                                         std::optional<std::uint64_t> speed_limit,
                                                                         std::optional<std::uint64_t> effective_limit);
    // A change of the user's to a stored record; it answers how a running download's rate changes with it.
    using RecordEdit = std::function<LimitChange(types::Download&)>;
    // Loads the stored record, lets `edit` change it (the user's changes: the fields of UserFields; a retry: its
    // status and progress) and saves it whole, then hands the changed user fields to the download's run, if one is
    // registered, for its own later saves, and retunes its limiter as `edit` answers. Answers the saved record;
    // NotFound without a record or once the download is removed. No event.
    boost::asio::awaitable<types::Result<types::Download>> edit_download(types::Uuid id, RecordEdit const& edit);
    // Raises a registered download's pause flag, announces "paused" and records it in a detached task; a run that
    // is already recording its end is left to it. A download that is not registered has "paused" recorded and
    // then announced, unless it has completed: that one is left as it is. Never fails.
    boost::asio::awaitable<types::Result<void>> pause_download(types::Uuid id);
    // Unpauses a registered run that is not ending (its limiter retuned to the limit of `settings`), or starts
    // the stored download anew with `settings` once any run of it has ended. When the run it waited for completed
    // the download, nothing starts and the part files left of it are removed. NotFound without a record.
    boost::asio::awaitable<types::Result<void>> resume_download(types::Uuid id, RunSettings settings);

    // Completes once the download's latest run, and with it every run before it, has ended (at once when none
    // runs).
    boost::asio::awaitable<void> wait_for_run_end(types::Uuid id) const;
    // Whether a task of the download is running: registered, or cancelled but still winding down.
    [[nodiscard]] boost::asio::awaitable<bool> is_running(types::Uuid id) const;
    // Whether the download is registered (its task runs and is steered by the registry).
    [[nodiscard]] boost::asio::awaitable<bool> is_registered(types::Uuid id) const;
    // The registered downloads whose run has not marked itself ending: those still at work, a paused one included
    // until it winds down, and one just started whose run has not yet recorded "downloading".
    [[nodiscard]] boost::asio::awaitable<DownloadIds> unended_runs() const;

private:
    // Removes every part file of the completed ones among `downloads` from each folder that may hold it, by id
    // (remove_part_files_of): a completed download never reads its parts again, whatever left them behind.
    boost::asio::awaitable<void> remove_leftover_parts(std::span<types::Download const> downloads,
                                                       types::TempStorageSettings const& temp_storage);

    std::filesystem::path data_dir_;
    http::Client client_;
    storage::Persistence persistence_;
    runtime::Broadcast<types::CoreEvent> event_tx_;
    CoreContext context_;

    mutable runtime::AsyncRwLock temp_storage_lock_;
    types::TempStorageSettings temp_storage_; // guarded by temp_storage_lock_
    engine::RateLimiter global_limiter_;      // the core's, shared with streaming downloads

    // Shared with every task, which unregisters its own run.
    std::shared_ptr<DownloadRegistry> registry_ = std::make_shared<DownloadRegistry>();
};

} // namespace corvantile::core
