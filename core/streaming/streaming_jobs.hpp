#pragma once

#include "core/media/job_stop.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "core/runtime/run_end.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/container_hash/hash.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvantile::core {

// The registry entry of one running streaming download (streaming_job.hpp).
struct StreamingJob
{
    std::shared_ptr<std::atomic<bool>> stop_flag;
    // Stops the job: its waits end, it records nothing more, and it ends by itself.
    std::function<void()> abort;
    // Signalled once the job has ended; none for an entry that no job owns.
    std::shared_ptr<runtime::RunEnd> ended{};
    // Set by the job, under the registry's lock, once it has recorded its completion: it only clears its segment
    // folder then, and a pause or cancel comes too late to stop anything.
    bool finished = false;
};

// StreamingJobs: the registry of the streaming (HLS and DASH) jobs at work, one entry per download.
//
// RULES
//   A job's entry is checked and inserted under one write hold before anything is fetched or written
//   (register_job), and is removed only by the job it belongs to, once the job has ended: after its remux, its
//   final save and the removal of its segment folder. Pausing and cancelling stop the job through its entry and
//   record their own status in the same hold (stop); the job records its end in a hold too, unless it has been
//   stopped, so the last word on the status is never the job's once a stop has been recorded. A job that records
//   its completion marks its entry finished in the same hold (record_completion): a pause or cancel after that
//   comes too late and changes nothing, as the finished file is recorded and the segments are going.
//   A job on its way out (stopped, or finished and deleting its segment folder) is winding down: a new start
//   waits for its end, and the queues do not count it at work.
//
// LOCK ORDER
//   The records given to stop(), record_unless_stopped(), record_end() and record_completion() run inside the
//   registry's write hold and may take the database's locks; nothing may take this registry's lock while it holds
//   another of the core's locks.
//
// Thread safety: every member may be called from any thread.
class StreamingJobs
{
public:
    // What runs inside a write hold: a status or record written to the database and announced.
    using Record = std::function<boost::asio::awaitable<void>()>;

    enum class StopOutcome
    {
        NoJob,   // no job of the download is registered
        TooLate, // the job has recorded its completion already
        Stopped, // the job is stopped and the record has been made
    };

    StreamingJobs() = default;
    StreamingJobs(StreamingJobs const&) = delete;
    StreamingJobs& operator=(StreamingJobs const&) = delete;
    StreamingJobs(StreamingJobs&&) = delete;
    StreamingJobs& operator=(StreamingJobs&&) = delete;
    ~StreamingJobs() = default;

    // Inserts a new job's entry for `id`, once a job of `id` that winds down has ended; none when a job of `id`
    // runs.
    [[nodiscard]] boost::asio::awaitable<std::shared_ptr<media::JobStop>> register_job(types::Uuid id);
    // Removes the entry of `id` when it belongs to `stop`, and reports the job's end to its waiters.
    boost::asio::awaitable<void> unregister(types::Uuid id, media::JobStop const& stop);
    // Completes once no job of `id` is registered.
    boost::asio::awaitable<void> wait_for_end(types::Uuid id);

    // Whether a job of the download is registered now, winding down or not.
    [[nodiscard]] boost::asio::awaitable<bool> contains(types::Uuid id);
    // The downloads whose job is registered and not winding down.
    [[nodiscard]] boost::asio::awaitable<std::vector<types::Uuid>> ids_at_work();

    // A pause's or cancel's stop: raises the job's stop flag, aborts it and makes `record`, all in one hold. The
    // entry stays until the job has wound down and removes it itself, so that no start can run a second job
    // beside it.
    [[nodiscard]] boost::asio::awaitable<StopOutcome> stop(types::Uuid id, Record const& record);
    // Makes `record` unless the job of `stop` has been stopped; gives whether it did.
    [[nodiscard]] boost::asio::awaitable<bool> record_unless_stopped(media::JobStop const& stop, Record const& record);
    // The job's end: makes `record` unless the job has been stopped, then removes the job's entry, in one hold.
    boost::asio::awaitable<void> record_end(types::Uuid id, media::JobStop const& stop, Record const& record);
    // The job's completion: unless the job has been stopped, marks its entry finished and makes `record`, in one
    // hold; gives whether it did. The entry stays until the job unregisters.
    [[nodiscard]] boost::asio::awaitable<bool>
    record_completion(types::Uuid id, media::JobStop const& stop, Record const& record);

    // Adds an entry that no job of this registry runs, unless `id` has one; for tests that stand in for a job.
    boost::asio::awaitable<void> insert(types::Uuid id, StreamingJob entry);
    // Keeps every change out while the returned hold lives; for tests that stage a race with a job's end.
    [[nodiscard]] boost::asio::awaitable<runtime::AsyncRwLock::ReadGuard> hold();

private:
    using Entries = std::unordered_map<types::Uuid, StreamingJob, boost::hash<types::Uuid>>;

    [[nodiscard]] static bool winding_down(StreamingJob const& entry) noexcept;
    // With the write lock held: the entry of `id` when it belongs to `stop`.
    Entries::iterator own_entry(types::Uuid const& id, media::JobStop const& stop);
    // With the write lock held: takes out the entry of `id` when it belongs to `stop`, and reports the job's end
    // to its waiters.
    void remove_own_entry(types::Uuid const& id, media::JobStop const& stop);

    runtime::AsyncRwLock lock_;
    Entries jobs_; // guarded by lock_
};

} // namespace corvantile::core
