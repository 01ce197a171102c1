#pragma once

#include "core/engine/download_control.hpp"
#include "core/engine/download_task_log.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/engine/request_auth.hpp"
#include "core/http/client.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/persistence.hpp"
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
    storage::Persistence persistence;
    runtime::Broadcast<types::CoreEvent> event_tx;
    // The flags and byte counter the manager shares with the task; the counter starts at the bytes already done.
    std::shared_ptr<DownloadControl> control;
    std::uint32_t segment_count = 1;
    std::uint32_t max_retries = 0;
    std::uint32_t retry_delay_seconds = 0;
    runtime::BlockingPool* blocking = nullptr; // file work
    runtime::Clock* clock = nullptr;           // retry delays, progress intervals
};

// DownloadTask: one plain HTTP(S) download from its start until it completes, pauses, is cancelled or fails.
//
// MODEL
//   run() records "downloading", finds the part files of an earlier run (resume_check.hpp), and, for a download
//   without segments, probes the server (probe.hpp) and saves a segment plan (segment_plan.hpp). It then runs the
//   transfer: one worker inside the task for a single segment, or one worker task per unfinished segment on a
//   join set, retrying a failed segment up to max_retries times after one delay per group of failures. A
//   progress reporter runs beside the transfer. Finally the parts are merged (merge.hpp), the completion is
//   saved and only then are the parts deleted. See docs/internals/segments-and-resume.md.
//
// OUTCOMES
//   Every end is recorded with its status event before run() returns: "completed"; "paused" or "cancelled" (also
//   for a failure that meets a set flag); otherwise "failed" with the error's text, preceded by
//   CredentialRequired for AuthRequired, and saving a final URL learned on the way. run() returns success for
//   the first three and the error for a failure (or the database error that kept it from being recorded).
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
