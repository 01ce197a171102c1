#pragma once

#include "core/engine/download_control.hpp"
#include "platform/process.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace corvantile::media {

// JobStop: the stop of one streaming job, and the gate that everything the job records passes through.
//
// MODEL
//   A pause or a cancel calls stop(). From then on the job records nothing: every effect that others can see (a
//   progress event, a finished segment file, the start of the converter) runs through unless_stopped(), which
//   runs it only while the job is not stopped, under a mutex that stop() also takes. So once stop() has
//   returned, no effect is under way and none follows, and the stopper may record its own status.
//   Waits do not go through the gate: they race the stop flag (engine/stoppable.hpp, on control()), so a
//   request, a retry delay or the wait for a fetch slot ends within engine::StopPollInterval of the stop.
//   The converter is killed by stop() itself; its pid is reaped only through poll_child(), under the same
//   mutex, so stop() never signals a pid that has been reused.
//
// Thread safety: every member may be called from any thread. Effects run under unless_stopped() must be short
//   and must not wait (an event send, a rename, a small write).
class JobStop
{
public:
    JobStop() = default;
    JobStop(JobStop const&) = delete;
    JobStop& operator=(JobStop const&) = delete;
    JobStop(JobStop&&) = delete;
    JobStop& operator=(JobStop&&) = delete;
    ~JobStop() = default;

    // Sets the stop flag, kills the converter when one runs, and returns once no gated effect is under way.
    void stop() noexcept;
    [[nodiscard]] bool stopped() const noexcept { return control_.cancel_flag.load(); }

    // The flag the engine's stoppable waits watch (its cancel flag is the stop flag).
    [[nodiscard]] engine::DownloadControl const& control() const noexcept { return control_; }
    // The stop flag as a shared atomic, kept alive by `self`.
    [[nodiscard]] static std::shared_ptr<std::atomic<bool>> flag_of(std::shared_ptr<JobStop> const& self)
    {
        return {self, &self->control_.cancel_flag};
    }

    // Runs `effect` unless the job is stopped; gives whether it ran.
    template<class Effect>
    bool unless_stopped(Effect&& effect)
    {
        std::lock_guard lock(mutex_);
        if (stopped()) {
            return false;
        }
        std::forward<Effect>(effect)();
        return true;
    }

    // Hands a started converter to the stop: killed at once when the job is stopped already, else by stop().
    void adopt_child(platform::ProcessId pid) noexcept;
    // The adopted child's end once it has ended (it is reaped and forgotten then), none while it runs.
    [[nodiscard]] std::optional<platform::ProcessResult<platform::ExitStatus>> poll_child();
    // A descriptor that becomes readable when the adopted child ends (platform::exit_descriptor); none when no
    // child is adopted or the system gives none. The caller closes it.
    [[nodiscard]] std::optional<int> child_exit_descriptor() const noexcept;
    // Kills the adopted child, if any, and reaps it: a converter whose work is no longer wanted. Blocks until it
    // has gone, which a killed process does at once.
    void end_child() noexcept;

private:
    mutable std::mutex mutex_;
    engine::DownloadControl control_;
    std::optional<platform::ProcessId> child_; // guarded by mutex_
};

} // namespace corvantile::media
