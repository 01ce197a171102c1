#pragma once

#include "core/core_context.hpp"
#include "core/engine/download_task.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "core/runtime/wait_list.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/container_hash/hash.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace corvantile::core {

// RunEnd: the end of one run of a download's task, which any number of coroutines may await.
//
// Thread safety: every member may be called from any thread.
class RunEnd
{
public:
    RunEnd() = default;
    RunEnd(RunEnd const&) = delete;
    RunEnd& operator=(RunEnd const&) = delete;
    RunEnd(RunEnd&&) = delete;
    RunEnd& operator=(RunEnd&&) = delete;
    ~RunEnd() = default;

    // Marks the run ended and wakes every waiter; later waits complete at once.
    void signal();
    // Completes once the run has ended; throws operation_aborted when the awaiting coroutine is cancelled.
    boost::asio::awaitable<void> wait();

private:
    std::mutex mutex_;
    bool ended_ = false; // guarded by mutex_
    runtime::detail::WaitList waiters_{mutex_};
};

// The fields of a download's record that the user may change while it runs. A run keeps its own copy of the
// record; its saves take these from the registry entry, so they never put older values back.
struct UserFields
{
    std::filesystem::path destination;
    std::optional<types::Uuid> category_id;
    std::optional<std::uint64_t> speed_limit;
    types::Uuid queue_id{};

    [[nodiscard]] static UserFields of(types::Download const& download);
    void apply_to(types::Download& download) const;
};

// The registry entry of one running plain download: what the rest of the core steers it by.
struct ActiveDownload
{
    ActiveDownload(std::uint64_t run_generation,
                   std::shared_ptr<RunEnd> run,
                   std::shared_ptr<engine::DownloadControl> const& control,
                   engine::RateLimiter limiter,
                   UserFields fields)
        : generation(run_generation)
        , task(std::move(run))
        , pause_flag(control, &control->pause_flag)
        , cancel_flag(control, &control->cancel_flag)
        , rate_limiter(std::move(limiter))
        , user_fields(std::move(fields))
    {}

    std::uint64_t generation; // the run this entry steers
    // The run's end. Nothing aborts the task through it: a removed entry only stops steering the run.
    std::shared_ptr<RunEnd> task;
    // Shared with the task and its workers; the byte counter beside them in the control stays the task's own.
    std::shared_ptr<std::atomic<bool>> pause_flag;
    std::shared_ptr<std::atomic<bool>> cancel_flag;
    engine::RateLimiter rate_limiter; // a handle on the limiter its workers draw from
    UserFields user_fields;           // as last stored by the user's changes
    // Set by the run, under the write lock, once it is about to record its end: it will not download any more.
    bool ending = false;
};

using ActiveDownloads = std::unordered_map<types::Uuid, ActiveDownload, boost::hash<types::Uuid>>;
using RunEnds = std::unordered_map<types::Uuid, std::shared_ptr<RunEnd>, boost::hash<types::Uuid>>;
using CancelCounts = std::unordered_map<types::Uuid, std::uint64_t, boost::hash<types::Uuid>>;
using DownloadIds = std::unordered_set<types::Uuid, boost::hash<types::Uuid>>;

// DownloadRegistry: the downloads whose task is running, each with the generation of its run.
//
// MODEL
//   Every start of a download's task is a run with a generation number of its own. The entry in `active` names
//   the run it steers: a finished run removes the entry only when it still names that run, so the end of a
//   cancelled run never takes the entry of the run that replaced it. A run is current while its download's
//   entry names it; a run that is no longer current (cancelled, or replaced) records nothing: its status writes,
//   record saves and their events are dropped (make_run_gate()).
//
//   A run about to record its end marks its entry `ending` under the write lock. A resume unpauses in place only
//   an entry not so marked; otherwise it waits for that run's end and starts a new one, so "downloading" is never
//   written for a run that has stopped.
//
//   `runs` holds the end of each download's latest run until that run has ended, also once a cancel has taken
//   the entry out of `active`. A new run waits for the end of the one before it before it touches the scratch
//   folder, so two runs never write the same part files. `cancels` counts the cancels of each download, so a
//   resume that waited for an ending run can tell whether a cancel came in meanwhile; it then starts nothing.
//
// Thread safety: `lock` guards `active`, `runs`, `cancels` and `next_generation`. The entries' flags are atomics that
// the task reads without the lock. Lock order: `lock` before the manager's temporary-storage lock and before a rate
// limiter's own lock; nothing takes `lock` while holding either.
struct DownloadRegistry
{
    mutable runtime::AsyncRwLock lock;
    ActiveDownloads active;            // guarded by lock
    RunEnds runs;                      // guarded by lock
    CancelCounts cancels;              // guarded by lock
    std::uint64_t next_generation = 1; // guarded by lock

    // With the lock held: the entry of `id` when it steers run `generation`.
    [[nodiscard]] ActiveDownload* current(types::Uuid const& id, std::uint64_t generation);
};

// The gate through which run `generation` of download `id` records what it does (engine::RunGate).
// `on_end_mark` (tests only) is awaited just before and just after the run marks its entry `ending`.
[[nodiscard]] std::shared_ptr<engine::RunGate> make_run_gate(std::shared_ptr<DownloadRegistry> registry,
                                                             types::Uuid id,
                                                             std::uint64_t generation,
                                                             EndMarkHook on_end_mark);

} // namespace corvantile::core
