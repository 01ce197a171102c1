#pragma once

#include "core/core_context.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/http/client.hpp"
#include "core/media/job_stop.hpp"
#include "core/naming/unique_filename.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/storage/persistence.hpp"
#include "types/core_event.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::core {

// The streaming job: what the streaming start hands it, and its spawn. Its entry in the registry
// (streaming/streaming_jobs.hpp) is registered before the spawn and removed by the job once it has ended.
//
// Thread safety: every function may be called from any thread.

// What the streaming start hands to the job it spawns.
struct StreamingJobPlan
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

class StreamingJobs;

// What a job needs of the rest of the core. A running job keeps its copy, and with it the parts, until it ends.
struct StreamingJobServices
{
    storage::Persistence persistence;
    std::shared_ptr<StreamingJobs> jobs;
    std::shared_ptr<naming::UniqueFilenames> filenames; // the one source of new file names
    engine::RateLimiter global_limiter;                 // the core's, shared with plain downloads
    CoreContext context;
    runtime::Broadcast<types::CoreEvent> event_tx;

    void emit_event(types::CoreEvent event) const { event_tx.send(std::move(event)); }
};

// Spawns the job on the core's executor; its entry must be registered with `job.stop`. Nobody awaits it.
void spawn_streaming_job(StreamingJobServices services, StreamingJobPlan job);

} // namespace corvantile::core
