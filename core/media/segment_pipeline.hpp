#pragma once

#include "core/engine/rate_limiter.hpp"
#include "core/engine/request_auth.hpp"
#include "core/http/client.hpp"
#include "core/media/job_stop.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/runtime/clock.hpp"
#include "types/core_error.hpp"
#include "types/core_event.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::runtime {
class BlockingPool;
}

namespace corvantile::media {

class LiveRemux;

// The log target of the streaming start, pipeline and job.
inline auto constexpr StreamingLogTarget = std::string_view{"corvantile_core"};

// The most segment fetches of one download at once.
static auto constexpr SegmentParallelism = std::size_t{8};
// Tries per segment; a failed fetch waits FirstRetryDelay, then twice that, before the next try.
static auto constexpr SegmentAttempts = 3;
static auto constexpr FirstRetryDelay = std::chrono::milliseconds{500};

// Everything one run of the segment pipeline works with.
struct SegmentPipelineParts
{
    types::Uuid id;
    std::vector<std::string> segment_urls; // in playlist order, at least one
    // Where the joined stream goes when it is the finished file. The segment folder lies beside it
    // (SegmentFolder::folder_for).
    std::filesystem::path output;
    std::string variant_key;  // variant_key() of the variant the segments belong to
    engine::RequestAuth auth; // the download's cookies, for the hosts of its link's site only
    std::optional<std::string> referrer;
    http::Client client; // the download's own
    // The bucket every transfer of the core draws from; none: the segments are not limited.
    std::optional<engine::RateLimiter> global_limiter{};
    runtime::Broadcast<types::CoreEvent> event_tx;
    std::shared_ptr<JobStop> stop;
    runtime::BlockingPool* blocking = nullptr;
    runtime::Clock* clock = nullptr; // retry delays and speeds
    // Started once the segment folder is ready, and fed the segments as they are joined; none to join only.
    LiveRemux* live = nullptr;
};

// What the pipeline gives when the job's stop ended it. The job tells a stop by its stop flag, never by this text.
[[nodiscard]] types::CoreError stopped_by_user();

// stream_download_segments: the segments of one variant fetched into their folder and joined in order.
//
// MODEL
//   The segment folder (segment_folder.hpp) keeps what earlier runs completed; only the other segments are
//   fetched, each in a task of its own holding one of SegmentParallelism permits from before its start to its end.
//   A segment streams into its ".part" file and is renamed when complete. A try that fails to fetch (no answer, a
//   status outside 200 to 299, a body that breaks off or stalls for the client's stall limit) is retried after
//   the delay, one that fails to write at once; a segment that fails every try stops the handing out of further
//   segments, and the first such failure is the pipeline's once every running task has ended. After every
//   written segment a DownloadProgress estimates the total from the average segment so far.
//   The join runs beside the fetching: each segment is appended (engine::MergeTarget) to a hidden file in the
//   segment folder as soon as it and every segment before it are complete, and fed to the live converter
//   (live_remux.hpp) when there is one, so that little is left to do once the last segment has arrived. When all
//   are joined the file becomes the folder's joined stream (SegmentFolder::joined_stream_for), which appears
//   only whole. The segments stay beside it until the job has converted or placed it and removes the folder: a
//   stop before then leaves everything a resume needs, and nothing in the download folder.
//
// STOP
//   Once the job's stop is set, nothing more is handed out, running tasks end at their next wait, and nothing
//   more is written or sent; the pipeline gives stopped_by_user() after every task has ended. The folder stays.
//
// FAILURES
//   Io when the folder cannot be prepared or the join fails (no further segment is handed out then); Unknown with the
//   last try's text for a segment that gave up ("network error: {}", "HTTP {} for segment {}/{}", "body error: {}",
//   "write error: {}"); InvalidOperation "Missing segment {} after download" (1-based; the folder is removed) when a
//   complete segment's file has gone by the time the join reaches it.
[[nodiscard]] boost::asio::awaitable<types::Result<std::uint64_t>> stream_download_segments(SegmentPipelineParts parts);

} // namespace corvantile::media
