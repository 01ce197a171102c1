#pragma once

#include "core/background_tasks.hpp"
#include "core/core_context.hpp"
#include "core/downloads/download_manager.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/http/client.hpp"
#include "core/naming/unique_filename.hpp"
#include "core/queues/queue_manager.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/shared_settings.hpp"
#include "core/storage/persistence.hpp"
#include "core/storage/queue_files.hpp"
#include "core/streaming/streaming_jobs.hpp"
#include "types/core_event.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace corvantile::core {

class Core;

// The parts behind the Core facade, shared by every copy of the handle. Only the core's own code and tests reach
// them; the front ends see Core's methods alone.
//
// Thread safety: set once by core_init() and never replaced; each part keeps its own locks.
struct CoreParts
{
    std::filesystem::path data_dir;
    CoreContext context;
    storage::Persistence persistence;   // the database
    std::optional<http::Client> client; // shared by plain downloads and probes; none in tests that need no transfer
    runtime::Broadcast<types::CoreEvent> event_tx;
    // The one source of new file names, for plain and streaming downloads alike: its reservations keep additions
    // running at once apart.
    std::shared_ptr<naming::UniqueFilenames> filenames;
    // The bucket every transfer of the core draws from besides its own, plain and streaming; the manager retunes
    // it to the settings. None in tests that start no transfer.
    std::optional<engine::RateLimiter> global_limiter;
    std::shared_ptr<DownloadManager> manager;
    std::shared_ptr<QueueManager> queue_manager;
    std::shared_ptr<QueueScheduler> scheduler;
    std::shared_ptr<storage::QueueFiles const> queue_files;
    std::shared_ptr<SharedSettings> settings;
    std::shared_ptr<StreamingJobs> streaming_jobs;
    std::shared_ptr<BackgroundTasks> tasks; // the scheduler and the queue advance listener, once started
    // Where start-up kept a damaged database it found (damaged_database.hpp); none when the file was sound.
    std::optional<std::filesystem::path> damaged_database_kept_as;

    // The parts behind a handle. Declared here, not on Core, so that only code that includes this file can
    // name them.
    [[nodiscard]] static CoreParts& of(Core const& core) noexcept;
};

} // namespace corvantile::core
