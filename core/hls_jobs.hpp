#pragma once

#include "core/download_registry.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/container_hash/hash.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

namespace corvantile::core {

// The registry entry of one running streaming download (streaming_job.hpp).
struct HlsJob
{
    std::shared_ptr<std::atomic<bool>> stop_flag;
    // Stops the job: its waits end, it records nothing more, and it ends by itself.
    std::function<void()> abort;
    // Signalled once the job has ended; none for an entry that no job owns.
    std::shared_ptr<RunEnd> ended{};
    // Set by the job, under the lock, once it has recorded its completion: it only clears its segment folder
    // then, and a pause or cancel comes too late to stop anything.
    bool finished = false;
};

struct HlsJobs
{
    mutable runtime::AsyncRwLock lock;
    std::unordered_map<types::Uuid, HlsJob, boost::hash<types::Uuid>> jobs; // guarded by lock

    // Whether a job of the download runs now.
    [[nodiscard]] boost::asio::awaitable<bool> contains(types::Uuid id) const;
};

} // namespace corvantile::core
