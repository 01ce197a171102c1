#pragma once

#include "core/core_context.hpp"
#include "core/downloads/speed_limits.hpp"
#include "core/engine/download_task.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "core/runtime/run_end.hpp"
#include "types/core_error.hpp"
#include "types/download.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/container_hash/hash.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace corvantile::core {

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
                   std::shared_ptr<runtime::RunEnd> run,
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
    std::shared_ptr<runtime::RunEnd> task;
    // Shared with the task and its workers; the byte counter beside them in the control stays the task's own.
    std::shared_ptr<std::atomic<bool>> pause_flag;
    std::shared_ptr<std::atomic<bool>> cancel_flag;
    engine::RateLimiter rate_limiter; // a handle on the limiter its workers draw from
    UserFields user_fields;           // as last stored by the user's changes
    // Set by the run, under the write lock, once it is about to record its end: it will not download any more.
    bool ending = false;
};

using DownloadIds = std::unordered_set<types::Uuid, boost::hash<types::Uuid>>;

// DownloadRegistry: the downloads whose task is running, each with the generation of its run.
//
// MODEL
//   Every start of a download's task is a run with a generation number of its own. The entry of a download names
//   the run it steers: a finished run removes the entry only when it still names that run, so the end of a
//   cancelled run never takes the entry of the run that replaced it. A run is current while its download's
//   entry names it; a run that is no longer current (cancelled, or replaced) records nothing: its status writes,
//   record saves and their events are dropped (run_gate()).
//
//   A run about to record its end marks its entry `ending` under the write lock. A resume unpauses in place only
//   an entry not so marked; otherwise it waits for that run's end and starts a new one, so "downloading" is never
//   written for a run that has stopped.
//
//   A download being deleted is marked removed, under the same lock as its run is cancelled: a start that loaded
//   the record before the deletion (a retry, a queue's advance, an automatic start) finds the mark when it comes to
//   register and starts nothing, so no run outlives the record or writes files after they were removed. The mark
//   stays for the life of the registry (identifiers are never reused), unless the deletion fails. A streaming job
//   registers in its own registry (streaming_jobs.hpp): its start asks is_removed() once the job is registered,
//   and the deletion cancels the download's job only after marking it, so either the start sees the mark or the
//   cancel finds the job.
//
//   The registry holds the end of each download's latest run until that run has ended, also once a cancel has
//   taken its entry out. A new run waits for the end of the one before it before it touches the scratch folder, so
//   two runs never write the same part files. It also counts the cancels of each download, so a resume that waited
//   for an ending run can tell whether a cancel came in meanwhile; it then starts nothing.
//
// Thread safety: every member may be called from any thread; each takes the registry's asynchronous lock itself.
// The entries' flags are atomics that the task reads without the lock. Lock order: the registry's lock before the
// manager's temporary-storage lock and before a rate limiter's own lock; nothing takes the registry's lock while
// holding either.
class DownloadRegistry : public std::enable_shared_from_this<DownloadRegistry>
{
public:
    // What a new run is given when it is registered.
    struct RunTicket
    {
        std::uint64_t generation;
        std::shared_ptr<runtime::RunEnd> previous; // the end of the download's run before it, to wait for; may be null
        std::shared_ptr<runtime::RunEnd> end;      // its own end, for its entry and for run_ended()
    };

    // A current run held in place: the read lock, so that no cancel, edit or new start comes in between.
    class RunHold
    {
    public:
        RunHold(runtime::AsyncRwLock::ReadGuard guard, ActiveDownload const& entry)
            : guard_(std::move(guard))
            , entry_(&entry)
        {}

        [[nodiscard]] ActiveDownload const& entry() const noexcept { return *entry_; }

    private:
        runtime::AsyncRwLock::ReadGuard guard_;
        ActiveDownload const* entry_;
    };

    // How resume_in_place() found the download.
    struct ResumeInPlace
    {
        enum class Outcome
        {
            NotRegistered,
            Unpaused, // its run goes on; `generation` names it
            Ending,   // its run records its end; `ending_run` is that end
        };
        Outcome outcome = Outcome::NotRegistered;
        std::uint64_t generation = 0;
        std::shared_ptr<runtime::RunEnd> ending_run;
        std::uint64_t cancels_before = 0; // the download's cancel count when it was found ending
    };

    // Spawns a new run's task and answers its entry.
    using Launch = std::function<ActiveDownload(RunTicket)>;
    // How add_run() ended.
    enum class Added
    {
        Started,
        AlreadyRunning,
        Removed, // the download is being deleted, or has been: no run of it starts any more
    };
    // Registers a new run of `id` unless one is registered already or the download is removed. `launch` is called
    // under the write lock, so the task cannot look for its entry before the entry is there.
    boost::asio::awaitable<Added> add_run(types::Uuid id, Launch const& launch);
    // Run `generation` of `id` has ended: its entry goes if it still names it, and so does `end` if still the latest.
    boost::asio::awaitable<void>
    run_ended(types::Uuid id, std::uint64_t generation, std::shared_ptr<runtime::RunEnd> const& end);
    // Records a cancel; told whether the download had an entry.
    using CancelRecord = std::function<boost::asio::awaitable<types::Result<void>>(bool had_entry)>;
    // Counts a cancel of `id`, raises the cancel flag of its run and takes its entry out, then awaits `record` with
    // the write lock still held, so that no run records anything meanwhile.
    boost::asio::awaitable<types::Result<void>> cancel(types::Uuid id, CancelRecord const& record);
    // The download is being deleted: from now on no run of it starts and no edit saves its record, and its current
    // run, if any, is cancelled and taken out as by cancel(), without a status being recorded.
    boost::asio::awaitable<void> remove(types::Uuid id);
    // The deletion of `id` failed and its record stays: it may start again.
    boost::asio::awaitable<void> keep(types::Uuid id);
    // Whether remove() has been called for `id` (and keep() not since): a start that runs outside this registry
    // (a streaming job) asks once it has registered its run, and starts nothing then.
    [[nodiscard]] boost::asio::awaitable<bool> is_removed(types::Uuid id);
    // A saved change of the user's to a stored record, and how a running download's rate changes with it.
    struct ChangedRecord
    {
        types::Download record;
        LimitChange rate;
    };
    using RecordChange = std::function<boost::asio::awaitable<types::Result<ChangedRecord>>()>;
    struct Edited
    {
        types::Download record;
        LimitChange running_rate = LimitChange::unchanged(); // how the limiter of its running task was retuned
    };
    // Awaits `change` under the write lock, which keeps the run's own saves out from between its load and its save;
    // then hands the saved record's user fields to the registered run of `id`, if any, and retunes its limiter as
    // `change` answers. NotFound, without calling `change`, once the download is removed: its save would store
    // the record again.
    boost::asio::awaitable<types::Result<Edited>> edit(types::Uuid id, RecordChange const& change);
    // How raise_pause() found the download.
    struct PauseRaised
    {
        enum class Outcome
        {
            NotRegistered,
            Raised, // the flag is up; `generation` names the run
            Ending, // its run records its own end, which is the last word; nothing was raised
        };
        Outcome outcome = Outcome::NotRegistered;
        std::uint64_t generation = 0;
    };
    // Raises the pause flag of the registered run of `id` unless the run is ending, calling `announce` under the
    // lock: the run cannot mark itself ending, and so cannot record a completion, before the announcement is out.
    boost::asio::awaitable<PauseRaised> raise_pause(types::Uuid id, std::function<void()> const& announce);
    // Unpauses the registered run of `id` in place, its limiter retuned to `limit`, unless the run is ending.
    boost::asio::awaitable<ResumeInPlace> resume_in_place(types::Uuid id, SpeedLimit limit);

    // Holds the entry of `id` while it steers run `generation`; none once it does not.
    boost::asio::awaitable<std::optional<RunHold>> hold(types::Uuid id, std::uint64_t generation);
    // Run `generation` of `id` is about to record its end; see engine::RunGate::ending().
    boost::asio::awaitable<bool> mark_ending(types::Uuid id, std::uint64_t generation, bool pausing);

    // The end of the latest run of `id` until it has ended; null when none runs.
    [[nodiscard]] boost::asio::awaitable<std::shared_ptr<runtime::RunEnd>> latest_run(types::Uuid id) const;
    [[nodiscard]] boost::asio::awaitable<std::uint64_t> cancel_count(types::Uuid id) const;
    [[nodiscard]] boost::asio::awaitable<bool> is_registered(types::Uuid id) const;
    // The registered downloads whose run has not marked itself ending.
    [[nodiscard]] boost::asio::awaitable<DownloadIds> unended_runs() const;

    // The gate through which run `generation` of download `id` records what it does (engine::RunGate).
    // `on_end_mark` (tests only) is awaited just before and just after the run marks its entry `ending`.
    [[nodiscard]] std::shared_ptr<engine::RunGate>
    run_gate(types::Uuid id, std::uint64_t generation, EndMarkHook on_end_mark);

private:
    using Entries = std::unordered_map<types::Uuid, ActiveDownload, boost::hash<types::Uuid>>;
    using RunEnds = std::unordered_map<types::Uuid, std::shared_ptr<runtime::RunEnd>, boost::hash<types::Uuid>>;
    using CancelCounts = std::unordered_map<types::Uuid, std::uint64_t, boost::hash<types::Uuid>>;

    // With the lock held: the entry of `id` when it steers run `generation`.
    [[nodiscard]] ActiveDownload* current(types::Uuid const& id, std::uint64_t generation);
    [[nodiscard]] std::uint64_t cancel_count_locked(types::Uuid const& id) const;

    mutable runtime::AsyncRwLock lock_;
    Entries active_;                    // guarded by lock_
    RunEnds runs_;                      // guarded by lock_
    CancelCounts cancels_;              // guarded by lock_
    DownloadIds removed_;               // guarded by lock_
    std::uint64_t next_generation_ = 1; // guarded by lock_
};

} // namespace corvantile::core
