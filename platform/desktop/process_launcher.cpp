#include "platform/desktop/process_launcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace corvantile::platform {

namespace {

// How often children without a pidfd are looked at. Only kernels older than 5.3 take this path.
auto constexpr PollInterval = std::chrono::milliseconds(200);

int open_pidfd(ProcessId pid) noexcept
{
#ifdef SYS_pidfd_open
    auto const fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

ExitStatus exit_status_of(int status) noexcept
{
    return ExitStatus{WIFEXITED(status) ? std::optional{WEXITSTATUS(status)} : std::nullopt};
}

} // namespace

PosixProcessLauncher::PosixProcessLauncher()
    : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (wake_fd_ < 0) {
        throw std::system_error(errno, std::system_category(), "eventfd");
    }
    reaper_ = std::thread([this] { reap_loop(); });
}

PosixProcessLauncher::~PosixProcessLauncher()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    reaper_.join();
    for (auto const& child : children_) {
        if (child.pidfd >= 0) {
            ::close(child.pidfd);
        }
    }
    ::close(wake_fd_);
}

ActionResultOf<ProcessId> PosixProcessLauncher::launch(std::vector<std::string> const& argv, ExitFn on_exit)
{
    auto const spawned = spawn_process(SpawnRequest{argv, environment_search_path(), StandardStreams::Inherit});
    if (!spawned) {
        return ActionError{spawned.error().message};
    }
    auto const pid = *spawned;
    // The child cannot be reaped before it is listed (only the reaper reaps it), so its pid stays its own until
    // then and the pidfd names the right process.
    auto child = Child{pid, open_pidfd(pid), std::move(on_exit)};
    {
        std::lock_guard lock(mutex_);
        children_.push_back(std::move(child));
    }
    wake();
    return ProcessId{pid};
}

std::size_t PosixProcessLauncher::unreaped() const
{
    std::lock_guard lock(mutex_);
    return children_.size();
}

void PosixProcessLauncher::wake() const noexcept
{
    auto const one = std::uint64_t{1};
    [[maybe_unused]] auto const written = ::write(wake_fd_, &one, sizeof one);
}

void PosixProcessLauncher::reap_loop()
{
    for (;;) {
        auto watched = std::vector<Child>{};
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            watched = children_;
        }
        auto fds = std::vector<pollfd>{pollfd{wake_fd_, POLLIN, 0}};
        auto const any_without_pidfd =
            std::any_of(watched.begin(), watched.end(), [](Child const& child) { return child.pidfd < 0; });
        for (auto const& child : watched) {
            if (child.pidfd >= 0) {
                fds.push_back(pollfd{child.pidfd, POLLIN, 0});
            }
        }
        auto const timeout = any_without_pidfd ? static_cast<int>(PollInterval.count()) : -1;
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            // Nothing a poll() on our own descriptors can fail with in practice; avoid a busy loop all the same.
            std::this_thread::sleep_for(PollInterval);
        }
        if ((fds.front().revents & POLLIN) != 0) {
            auto drained = std::uint64_t{};
            [[maybe_unused]] auto const read = ::read(wake_fd_, &drained, sizeof drained);
        }
        reap_ended(watched);
    }
}

void PosixProcessLauncher::reap_ended(std::vector<Child> const& watched)
{
    for (auto const& child : watched) {
        auto status = 0;
        auto const reaped = ::waitpid(child.pid, &status, WNOHANG);
        // ECHILD: someone else waited for it after all; it is gone either way.
        if (reaped == 0 || (reaped < 0 && errno != ECHILD)) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            std::erase_if(children_, [&child](Child const& listed) { return listed.pid == child.pid; });
        }
        if (child.pidfd >= 0) {
            ::close(child.pidfd);
        }
        // After ECHILD nobody knows how it ended.
        if (reaped > 0 && child.on_exit) {
            child.on_exit(exit_status_of(status));
        }
    }
}

} // namespace corvantile::platform
