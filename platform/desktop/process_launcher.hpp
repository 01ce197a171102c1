#pragma once

#include "platform/desktop/action_result.hpp"

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvantile::platform {

using ProcessId = int;

// ProcessLauncher: starts a program with an argument vector and lets it run on its own.
//
// `argv[0]` names the program, looked up on PATH; every element reaches the program as one argument, so
// nothing in them is ever read by a shell. launch() answers once the program runs (or could not be started) and
// never waits for it to end.
//
// Thread safety: launch() may be called from any thread.
class ProcessLauncher
{
public:
    ProcessLauncher() = default;
    ProcessLauncher(ProcessLauncher const&) = delete;
    ProcessLauncher& operator=(ProcessLauncher const&) = delete;
    ProcessLauncher(ProcessLauncher&&) = delete;
    ProcessLauncher& operator=(ProcessLauncher&&) = delete;
    virtual ~ProcessLauncher() = default;

    // The started program's process id, or the system's text when it cannot be started.
    [[nodiscard]] virtual ActionResultOf<ProcessId> launch(std::vector<std::string> const& argv) = 0;
};

// PosixProcessLauncher: posix_spawnp, and a reaper thread for the children it started.
//
// REAPING
//   Every child is reaped by its own pid (waitpid(pid, ..., WNOHANG)), never with a wait for any child: other
//   parts of the program start children of their own (the remux runs ffmpeg) and need their exit status. The
//   reaper sleeps in poll() on one pidfd per child, which becomes readable when that child ends; a child whose
//   pidfd cannot be opened (a kernel without pidfd_open) is looked at every PollInterval instead.
//
// CHILD SET-UP
//   The child starts with no blocked signals and every signal at its default action (a program started by us
//   must not inherit an ignored SIGPIPE), the environment, working folder and standard handles of this process.
//
// Children still running when the launcher is destroyed are left to the system.
//
// Thread safety: every member may be called from any thread.
class PosixProcessLauncher final : public ProcessLauncher
{
public:
    PosixProcessLauncher();
    PosixProcessLauncher(PosixProcessLauncher const&) = delete;
    PosixProcessLauncher& operator=(PosixProcessLauncher const&) = delete;
    PosixProcessLauncher(PosixProcessLauncher&&) = delete;
    PosixProcessLauncher& operator=(PosixProcessLauncher&&) = delete;
    ~PosixProcessLauncher() override;

    [[nodiscard]] ActionResultOf<ProcessId> launch(std::vector<std::string> const& argv) override;

    // Children started here that have not been reaped yet.
    [[nodiscard]] std::size_t unreaped() const;

private:
    struct Child
    {
        ProcessId pid = 0;
        int pidfd = -1; // -1: looked at every PollInterval
    };

    void reap_loop();
    // Reaps those of `watched` that have ended.
    void reap_ended(std::vector<Child> const& watched);
    void wake() const noexcept;

    mutable std::mutex mutex_;
    std::vector<Child> children_; // guarded by mutex_
    bool stopping_ = false;       // guarded by mutex_
    int wake_fd_ = -1;            // an eventfd that interrupts the reaper's poll()
    std::thread reaper_;
};

} // namespace corvantile::platform
