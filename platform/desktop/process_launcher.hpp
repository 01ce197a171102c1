#pragma once

#include "platform/desktop/action_result.hpp"
#include "platform/process.hpp"

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvantile::platform {

// ProcessLauncher: starts a program with an argument vector and lets it run on its own.
//
// `argv[0]` names the program, looked up on this process's PATH; every element reaches the program as one
// argument, so nothing in them is ever read by a shell (spawn_process, platform/process.hpp). launch() answers once the
// program runs (or could not be started) and never waits for it to end; whoever needs the end passes `on_exit`.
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

    // Called once with the program's end, on a thread of the launcher's.
    using ExitFn = std::function<void(ExitStatus)>;

    // The started program's process id, or the system's text when it cannot be started. `on_exit` may be empty.
    [[nodiscard]] virtual ActionResultOf<ProcessId> launch(std::vector<std::string> const& argv, ExitFn on_exit) = 0;
};

// PosixProcessLauncher: spawn_process with this process's standard handles, and a reaper thread for the children
// it started.
//
// REAPING
//   Every child is reaped by its own pid (waitpid(pid, ..., WNOHANG)), never with a wait for any child: other
//   parts of the program start children of their own (the remux runs ffmpeg) and need their exit status. The
//   reaper sleeps in poll() on one pidfd per child, which becomes readable when that child ends; a child whose
//   pidfd cannot be opened (a kernel without pidfd_open) is looked at every PollInterval instead.
//
// Children still running when the launcher is destroyed are left to the system, and their `on_exit` is never called.
// `on_exit` runs on the reaper thread: it must not block, nor start programs through this launcher.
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

    [[nodiscard]] ActionResultOf<ProcessId> launch(std::vector<std::string> const& argv, ExitFn on_exit) override;

    // Children started here that have not been reaped yet.
    [[nodiscard]] std::size_t unreaped() const;

private:
    struct Child
    {
        ProcessId pid = 0;
        int pidfd = -1; // -1: looked at every PollInterval
        ExitFn on_exit;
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
