#pragma once

#include "core/core.hpp"
#include "core/http/client.hpp"
#include "core/media/job_stop.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::core {

// The streaming jobs' registry (Core::hls_jobs) and the job itself.
//
// REGISTRY
//   A job's entry is checked and inserted under one write lock before anything is fetched or written
//   (register_streaming_job), and is removed only by the job it belongs to, once the job has ended: after its
//   remux, its final save and the removal of its segment folder. Pausing and cancelling stop the job through its
//   entry and record their own status under the same lock; the job records its end under that lock too, unless it
//   has been stopped, so the last word on the status is never the job's once a stop has been recorded. A job that
//   records its completion marks its entry finished in the same hold: a pause or cancel after that comes too late
//   and changes nothing, as the finished file is recorded and the segments are going.
//
// Thread safety: every function may be called from any thread.

// What the streaming start hands to the job it spawns.
struct StreamingJob
{
    types::Uuid id;
    http::Client client; // the download's own
    std::vector<std::string> segment_urls;
    std::filesystem::path folder; // the output folder
    std::string filename;         // the name the job starts from; it writes "<stem>.ts" and "<stem>.mp4"
    std::string link;             // the playlist or manifest link, whose site receives the cookies
    std::optional<std::string> cookies;
    std::optional<std::string> referrer;
    std::string variant_key;
    std::shared_ptr<media::JobStop> stop;
};

// Inserts a new job's entry for `id`, once a job of `id` that winds down has ended; none when a job of `id` runs.
[[nodiscard]] boost::asio::awaitable<std::shared_ptr<media::JobStop>> register_streaming_job(HlsJobs& jobs,
                                                                                             types::Uuid id);
// Removes the entry of `id` when it belongs to `stop`, and reports the job's end to its waiters.
boost::asio::awaitable<void> unregister_streaming_job(HlsJobs& jobs, types::Uuid id, media::JobStop const& stop);
// Completes once no job of `id` is registered.
boost::asio::awaitable<void> wait_for_streaming_job(HlsJobs const& jobs, types::Uuid id);
// Whether the job of `entry` is on its way out: stopped, or finished and deleting its segment folder. A new start
// waits for its end, and the queues do not count it at work.
[[nodiscard]] bool streaming_job_winding_down(HlsJob const& entry) noexcept;

// Spawns the job on the core's executor; its entry must be registered with `job.stop`. Nobody awaits it.
void spawn_streaming_job(Core const& core, StreamingJob job);

} // namespace corvantile::core
