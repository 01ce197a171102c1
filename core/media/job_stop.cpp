#include "core/media/job_stop.hpp"

namespace corvantile::media {

void JobStop::stop() noexcept
{
    std::lock_guard lock(mutex_);
    control_.cancel_flag.store(true);
    if (child_) {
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

} // namespace corvantile::media
