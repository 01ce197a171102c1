#include "platform/desktop/process_launcher.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <system_error>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace corvantile::platform {

namespace {

// How often children without a pidfd are looked at. Only kernels older than 5.3 take this path.
auto constexpr PollInterval = std::chrono::milliseconds(200);

std::string system_text(int error)
{
    return std::error_code(error, std::system_category()).message();
}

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

// Spawn attributes: no blocked signals, every signal at its default action.
class SpawnAttributes
{
public:
    SpawnAttributes()
    {
        ::posix_spawnattr_init(&attributes_);
        auto none = sigset_t{};
        ::sigemptyset(&none);
        auto all = sigset_t{};
        ::sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    SpawnAttributes(SpawnAttributes const&) = delete;
    SpawnAttributes& operator=(SpawnAttributes const&) = delete;
    SpawnAttributes(SpawnAttributes&&) = delete;
    SpawnAttributes& operator=(SpawnAttributes&&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }

    [[nodiscard]] posix_spawnattr_t const* get() const noexcept { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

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

ActionResultOf<ProcessId> PosixProcessLauncher::launch(std::vector<std::string> const& argv)
{
    if (argv.empty() || argv.front().empty()) {
        return ActionError{system_text(ENOENT)};
    }
    // posix_spawnp takes `char* const[]`; copies give mutable storage without casting constness away.
    auto storage = argv;
    auto pointers = std::vector<char*>{};
    pointers.reserve(storage.size() + 1);
    for (auto& argument : storage) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    auto const attributes = SpawnAttributes{};
    auto pid = pid_t{};
    // glibc's posix_spawnp reports a failed exec (program not found, not executable) as its result, so a
    // success means the program runs.
    if (auto const failed = ::posix_spawnp(&pid, pointers.front(), nullptr, attributes.get(), pointers.data(), environ);
        failed != 0) {
        return ActionError{system_text(failed)};
    }
    // The child cannot be reaped before it is listed (only the reaper reaps it), so its pid stays its own until
    // then and the pidfd names the right process.
    auto const child = Child{pid, open_pidfd(pid)};
    {
        std::lock_guard lock(mutex_);
        children_.push_back(child);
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
    }
}

} // namespace corvantile::platform
