/*
 * Keeps one entry per download in a map guarded by one async lock, and settles under that lock
 * whether a stop or the job's own end comes first. Registering hands out a JobStop, which the job
 * passes back to prove that the entry is its own. Stops and end records run their callback inside
 * the write hold, so the two can't interleave. Removing an entry signals its RunEnd, which wakes
 * starts and waiters.
 */
#include "core/streaming/streaming_jobs.hpp"

namespace corvantile::core {

bool StreamingJobs::winding_down(StreamingJob const& entry) noexcept
{
    // An entry without a stop flag counts as not stopped.
    return entry.finished || (entry.stop_flag && entry.stop_flag->load());
}

StreamingJobs::Entries::iterator StreamingJobs::own_entry(types::Uuid const& id, media::JobStop const& stop)
{
    auto found = jobs_.find(id);
    // Compares the flag's address, not its value: a later run of the same download has another
    // flag, so an earlier run can't take out its entry.
    if (found == jobs_.end() || found->second.stop_flag.get() != &stop.control().cancel_flag) {
        return jobs_.end();
    }
    return found;
}

void StreamingJobs::remove_own_entry(types::Uuid const& id, media::JobStop const& stop)
{
    auto found = own_entry(id, stop);
    if (found == jobs_.end()) {
        return;
    }
    // Moved out first, because erase destroys the element and `ended` is still needed for the
    // signal.
    auto const entry = std::move(found->second);
    jobs_.erase(found);
    if (entry.ended) {
        entry.ended->signal();
    }
}

boost::asio::awaitable<std::shared_ptr<media::JobStop>> StreamingJobs::register_job(types::Uuid id)
{
    // Looks again after each wait, since another start may have registered meanwhile; this one
    // then finds a running job and gets null.
    for (;;) {
        auto ending = std::shared_ptr<runtime::RunEnd>{};
        {
            auto const guard = co_await lock_.write();
            auto const found = jobs_.find(id);
            if (found == jobs_.end()) {
                auto stop = std::make_shared<media::JobStop>();
                jobs_.emplace(id, StreamingJob{media::JobStop::flag_of(stop), [stop] { stop->stop(); },
                                               std::make_shared<runtime::RunEnd>()});
                co_return stop;
            }
            // An entry without `ended` offers nothing to wait for, so it refuses the start even
            // when winding down.
            if (!winding_down(found->second) || !found->second.ended) {
                co_return nullptr;
            }
            ending = found->second.ended;
        }
        // Waits with the lock released: the ending job needs the write lock to remove its entry
        // and signal. The copied pointer outlives that entry.
        co_await ending->wait();
    }
}

boost::asio::awaitable<void> StreamingJobs::unregister(types::Uuid id, media::JobStop const& stop)
{
    auto const guard = co_await lock_.write();
    // Does nothing if record_end has already removed the entry, so the job can call this however
    // it ended.
    remove_own_entry(id, stop);
}

boost::asio::awaitable<void> StreamingJobs::wait_for_end(types::Uuid id)
{
    auto ended = std::shared_ptr<runtime::RunEnd>{};
    {
        auto const guard = co_await lock_.read();
        if (auto const found = jobs_.find(id); found != jobs_.end()) {
            ended = found->second.ended;
        }
    }
    if (ended) {
        co_await ended->wait();
    }
}

boost::asio::awaitable<bool> StreamingJobs::contains(types::Uuid id)
{
    auto const guard = co_await lock_.read();
    co_return jobs_.contains(id);
}

boost::asio::awaitable<std::vector<types::Uuid>> StreamingJobs::ids_at_work()
{
    auto ids = std::vector<types::Uuid>{};
    auto const guard = co_await lock_.read();
    for (auto const& [id, job] : jobs_) {
        if (!winding_down(job)) {
            ids.push_back(id);
        }
    }
    co_return ids;
}

boost::asio::awaitable<StreamingJobs::StopOutcome> StreamingJobs::stop(types::Uuid id, Record const& record)
{
    auto const guard = co_await lock_.write();
    auto const found = jobs_.find(id);
    if (found == jobs_.end()) {
        co_return StopOutcome::NoJob;
    }
    auto const& job = found->second;
    if (job.finished) {
        co_return StopOutcome::TooLate;
    }
    // Once abort() returns, the job records nothing more.
    job.stop_flag->store(true);
    if (job.abort) {
        job.abort();
    }
    co_await record();
    co_return StopOutcome::Stopped;
}

boost::asio::awaitable<bool> StreamingJobs::record_unless_stopped(media::JobStop const& stop, Record const& record)
{
    auto const guard = co_await lock_.write();
    // Checked under the lock that stop() holds while it records, so a stop is seen either whole or
    // not at all.
    if (stop.stopped()) {
        co_return false;
    }
    co_await record();
    co_return true;
}

boost::asio::awaitable<void> StreamingJobs::record_end(types::Uuid id, media::JobStop const& stop, Record const& record)
{
    auto const guard = co_await lock_.write();
    if (!stop.stopped()) {
        co_await record();
    }
    // Runs for a stopped job too; only the record is skipped.
    remove_own_entry(id, stop);
}

boost::asio::awaitable<bool>
StreamingJobs::record_completion(types::Uuid id, media::JobStop const& stop, Record const& record)
{
    auto const guard = co_await lock_.write();
    if (stop.stopped()) {
        co_return false;
    }
    if (auto own = own_entry(id, stop); own != jobs_.end()) {
        own->second.finished = true;
    }
    co_await record();
    co_return true;
}

boost::asio::awaitable<void> StreamingJobs::insert(types::Uuid id, StreamingJob entry)
{
    auto const guard = co_await lock_.write();
    // emplace leaves an existing entry as it is.
    jobs_.emplace(id, std::move(entry));
}

boost::asio::awaitable<runtime::AsyncRwLock::ReadGuard> StreamingJobs::hold()
{
    co_return co_await lock_.read();
}

} // namespace corvantile::core
