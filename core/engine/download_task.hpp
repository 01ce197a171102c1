#pragma once

#include "core/engine/download_control.hpp"
#include "core/engine/download_task_log.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/engine/request_auth.hpp"
#include "core/http/client.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/persistence.hpp"
#include "platform/free_space.hpp"
#include "types/core_error.hpp"
#include "types/core_event.hpp"
#include "types/download.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace corvantile::runtime {
class BlockingPool;
}

namespace corvantile::engine {

// RunGate: the download manager's say over what one run of a download records.
//
// MODEL
//   A run that is no longer its download's current one (it was cancelled, or a newer run took its place) must
//   record nothing: each status write and whole-record save of the task, with its event, is made under hold()
//   and dropped when hold() gives none. Before it records its end the run calls ending(); from then on the
//   manager treats it as gone. A run that stopped for a pause learns there whether a resume cleared the pause in
//   the meantime: it then carries on instead, its workers starting again from their part files.
//   The segment workers' rows and progress events and the progress reporter's are not gated: they all end
//   before run() returns, and the manager starts no new run before the old one has returned.
//
// Thread safety: called by one run, one call at a time; never nested (hold() is released before the next call).
class RunGate
{
public:
    // Kept while one change is recorded and announced.
    class Hold
    {
    public:
        Hold() = default;
        Hold(Hold const&) = delete;
        Hold& operator=(Hold const&) = delete;
        Hold(Hold&&) = delete;
        Hold& operator=(Hold&&) = delete;
        virtual ~Hold() = default;

        // Copies into `record` what the user changed while the run went on (its folder, category, own speed limit
        // and queue), so that a save of the run never puts older values back.
        virtual void apply_user_edits(types::Download& /*record*/) const {}
    };

    RunGate() = default;
    RunGate(RunGate const&) = delete;
    RunGate& operator=(RunGate const&) = delete;
    RunGate(RunGate&&) = delete;
    RunGate& operator=(RunGate&&) = delete;
    virtual ~RunGate() = default;

    // None when the run may no longer record anything.
    [[nodiscard]] virtual boost::asio::awaitable<std::unique_ptr<Hold>> hold() = 0;
    // The run is about to record its end. `pausing`: the end is a pause; false then means that a resume cleared
    // the pause first, and the run goes on. Always true otherwise.
    [[nodiscard]] virtual boost::asio::awaitable<bool> ending(bool pausing) = 0;
};

// Everything the download manager hands to one run of a download.
struct DownloadTaskParts
{
    types::Download download;
    // The scratch folder chosen for this start from the temporary-storage setting.
    std::filesystem::path scratch_dir;
    // Every folder that may hold the download's parts from an earlier start (storage::temp_dir_candidates).
    std::vector<std::filesystem::path> scratch_candidates;
    std::optional<SiteLogin> credentials;
    http::Client client;
    RateLimiter rate_limiter;
    std::optional<RateLimiter> global_limiter{}; // shared by every transfer; none: no global bucket
    storage::Persistence persistence;
    runtime::Broadcast<types::CoreEvent> event_tx;
    // The flags and byte counter the manager shares with the task; the counter starts at the bytes already done.
    std::shared_ptr<DownloadControl> control;
    std::uint32_t segment_count = 1;
    std::uint32_t max_retries = 0;
    std::uint32_t retry_delay_seconds = 0;
    runtime::BlockingPool* blocking = nullptr; // file work
    runtime::Clock* clock = nullptr;           // retry delays, progress intervals
    // The free space of a folder's volume, for the room check before each transfer (disk_room.hpp).
    platform::FreeSpaceQuery free_space = platform::free_space;
    // None: every change is recorded and every pause ends the run (a run on its own, as in the engine's tests).
    std::shared_ptr<RunGate> gate{};
};

// DownloadTask: one plain HTTP(S) download from its start until it completes, pauses, is cancelled or fails.
//
// MODEL
//   run() records "downloading", finds the part files of an earlier run (resume_check.hpp), and, for a download
//   without segments, probes the server (transfer_probe.hpp) and saves a segment plan (segment_plan.hpp). It then runs
//   the transfer: one worker inside the task for a single segment, or one worker task per unfinished segment on a join
//   set, retrying a failed segment up to max_retries times after one delay per group of failures. A progress reporter
//   runs beside the transfer. Before the transfer, a download of known size that the disks have no room for
//   fails at once (disk_room.hpp); a write that finds no room fails it too, without the segment retries, with the
//   same text when the size is known. Finally the parts are merged (merge.hpp), the completion is saved and only
//   then are the parts deleted. See docs/internals/segments-and-resume.md.
//
// OUTCOMES
//   Every end is recorded with its status event before run() returns: "completed"; "paused" or "cancelled" (also
//   for a failure that meets a set flag); otherwise "failed" with the error's text, preceded by
//   CredentialRequired for AuthRequired, and saving a final URL learned on the way. run() returns success for
//   the first three and the error for a failure (or the database error that kept it from being recorded).
//   Through the parts' RunGate the manager may drop what a stale run records, and a pause that a resume has
//   withdrawn before the run marked itself ending does not end it.
//
// START OVER
//   When a server stops serving the file the plan was made for (a 200 to a ranged request it cannot use, a
//   total other than the recorded size), the download starts over once in the same run: size, final URL,
//   segments and byte count cleared, parts deleted, a new probe and plan (one segment without ranges after a
//   200). A second such answer fails the download.
//
// Thread safety: a task is consumed by one run(). It shares the control flags, the limiter, the client, the
//   database and the event channel with the manager, its workers and its reporter, all of which are safe to
//   share; the download record is its own.
class DownloadTask
{
public:
    explicit DownloadTask(DownloadTaskParts parts)
        : parts_(std::move(parts))
    {}

    // Consumes the task.
    [[nodiscard]] static boost::asio::awaitable<types::Result<void>> run(DownloadTask task);

private:
    DownloadTaskParts parts_;
};

} // namespace corvantile::engine
