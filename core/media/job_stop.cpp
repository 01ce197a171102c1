/*
 * Kills and reaps a streaming job's converter, using one mutex over the stop flag and the pid so
 * that the child is killed whichever of stop() and adopt_child() comes first.
 */
#include "core/media/job_stop.hpp"

namespace corvantile::media {

void JobStop::stop() noexcept
{
    std::lock_guard lock(mutex_);
    control_.cancel_flag.store(true);
    if (child_) {
        // The pid stays in child_, because the killed process must still be reaped by poll_child()
        // or end_child().
        platform::kill_process(*child_);
    }
}

void JobStop::adopt_child(platform::ProcessId pid) noexcept
{
    std::lock_guard lock(mutex_);
    child_ = pid;
    if (stopped()) {
        platform::kill_process(pid);
    }
}

std::optional<platform::ProcessResult<platform::ExitStatus>> JobStop::poll_child()
{
    std::lock_guard lock(mutex_);
    if (!child_) {
        return std::nullopt;
    }
    auto ended = platform::try_wait_process(*child_);
    if (!ended) {
        child_.reset();
        return platform::ProcessResult<platform::ExitStatus>{ended.error()};
    }
    if (!*ended) {
        return std::nullopt;
    }
    child_.reset();
    return platform::ProcessResult<platform::ExitStatus>{**ended};
}

std::optional<int> JobStop::child_exit_descriptor() const noexcept
{
    std::lock_guard lock(mutex_);
    return child_ ? platform::exit_descriptor(*child_) : std::nullopt;
}

void JobStop::end_child() noexcept
{
    auto child = std::optional<platform::ProcessId>{};
    {
        std::lock_guard lock(mutex_);
        // Taking the pid out first lets the wait below run without the mutex, so stop() and gated
        // effects are not held up.
        child = std::exchange(child_, std::nullopt);
    }
    if (child) {
        // Not reaped yet, so the pid cannot have been reused.
        platform::kill_process(*child);
        static_cast<void>(platform::wait_process(*child));
    }
}

} // namespace corvantile::media
