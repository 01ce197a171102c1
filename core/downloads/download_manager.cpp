/*
 * Starts, pauses, resumes, cancels and edits downloads through a shared registry, which tells
 * whether a request meets a live run, one that is ending, or none. start_download builds a task
 * and spawns it; the task waits for the previous run, does its work and reports its end to the
 * registry. Pausing or unpausing a live run leaves the status write to a detached coroutine, which
 * checks the run again by its generation number. Without a live run, a pause writes to the
 * database directly and a resume loads the record for a new run. restore_downloads brings stored
 * records in line with the disk after an earlier process stopped.
 */
#include "core/downloads/download_manager.hpp"

#include "core/downloads/download_files.hpp"

#include "core/downloads/scratch_dir.hpp"
#include "core/engine/download_control.hpp"
#include "core/engine/download_task.hpp"
#include "core/engine/resume_check.hpp"
#include "core/log/log.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/spawn.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/scratch_folders.hpp"
#include "types/debug_form.hpp"

#include <algorithm>
#include <exception>
#include <set>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::engine::manager"};

// The bytes a start counts as done: the segments' when they have any, else the record's own count.
std::uint64_t bytes_done(types::Download const& download)
{
    // Segments with 300 and 200 bytes give 500, whatever the record's own count says. A list of
    // segments that are all at zero falls back to the record's count, just as an empty list does.
    auto sum = std::uint64_t{0};
    for (auto const& segment : download.segments) {
        sum += segment.downloaded;
    }
    return sum != 0 ? sum : download.downloaded;
}

engine::RateLimiter make_limiter(runtime::Clock& clock, SpeedLimit speed_limit)
{
    // Both branches give a limiter object, so start_download can hand one to the task and one to
    // the registry entry without a special case for unlimited downloads.
    if (speed_limit) {
        CV_LOG_INFO(LogTarget, "Setting rate limiter to {} bytes/sec", *speed_limit);
        return engine::RateLimiter::create(clock, *speed_limit);
    }
    CV_LOG_INFO(LogTarget, "No speed limit - using unlimited rate limiter");
    return engine::RateLimiter::unlimited(clock);
}

// The body of a download's task: waits for the download's previous run, runs this one to its end (which it
// records itself), then takes its own entry out of the registry, if the entry still names it, and reports its
// end to whoever waits for it.
boost::asio::awaitable<void> run_and_unregister(engine::DownloadTask task,
                                                std::shared_ptr<DownloadRegistry> registry,
                                                types::Uuid id,
                                                DownloadRegistry::RunTicket ticket)
{
    // co_await is not allowed inside a catch block, so the exception is kept here and rethrown
    // after the registry and the waiters have been told of the end. Without this, a run that
    // throws would leave its waiters waiting.
    auto failure = std::exception_ptr{};
    try {
        if (ticket.previous) {
            co_await ticket.previous->wait(); // two runs never write the same part files
        }
        // The result is dropped because the run has recorded its own outcome; only an exception is
        // passed on.
        [[maybe_unused]] auto const result = co_await engine::DownloadTask::run(std::move(task));
    } catch (...) {
        failure = std::current_exception(); // logged by the spawn, once the run is unregistered
    }
    // The registry is told before the signal is given, so whoever wakes from the wait finds it
    // already up to date. The generation lets the registry tell this run's entry from that of a
    // newer run with the same id.
    co_await registry->run_ended(id, ticket.generation, ticket.end);
    ticket.end->signal();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Records "paused" after the pause of run `generation`, only while that run goes on paused: once it has marked
// itself ending it records its own end (which may be a completion that the pause came too late to stop), and a
// resume that has cleared the flag since records "downloading". A completed download keeps its status.
boost::asio::awaitable<void> persist_pause_detached(std::shared_ptr<DownloadRegistry> registry,
                                                    storage::Persistence persistence,
                                                    types::Uuid id,
                                                    std::uint64_t generation)
{
    // held lives until the coroutine returns, so the checks below and the database write happen
    // under one hold of the entry. Letting go in between would allow the run to change state after
    // the check and have its status overwritten.
    auto const held = co_await registry->hold(id, generation);
    if (!held || held->entry().ending || !held->entry().pause_flag->load()) {
        co_return;
    }
    auto const stored = co_await storage::record_stop(std::move(persistence), id, types::DownloadStatus::Paused);
    if (!stored) {
        CV_LOG_WARN(LogTarget, "Failed to update pause status in DB: {}", types::to_string(stored.error()));
    }
}

// Records "downloading" after an unpause in place, unless the run has marked itself ending (or was cancelled)
// since: its own end is then the last word.
boost::asio::awaitable<void> persist_status_detached(std::shared_ptr<DownloadRegistry> registry,
                                                     storage::Persistence persistence,
                                                     types::Uuid id,
                                                     std::uint64_t generation)
{
    // As in persist_pause_detached, the hold covers both the check and the write. The generation
    // keeps a late write for an old run from being applied to its successor.
    auto const held = co_await registry->hold(id, generation);
    if (!held || held->entry().ending) {
        co_return;
    }
    [[maybe_unused]] auto const stored = co_await storage::update_download_status(
        std::move(persistence), id, types::DownloadStatus::Downloading, std::nullopt);
}

} // namespace

// The temporary-storage choice is the default until set_temp_storage is called. Call that before
// restore_downloads if another choice applies, because the restore searches for parts in the
// folders derived from the current one.
DownloadManager::DownloadManager(std::filesystem::path data_dir,
                                 http::Client client,
                                 storage::Persistence persistence,
                                 runtime::Broadcast<types::CoreEvent> event_tx,
                                 CoreContext context,
                                 engine::RateLimiter global_limiter)
    : data_dir_(std::move(data_dir))
    , client_(std::move(client))
    , persistence_(std::move(persistence))
    , event_tx_(std::move(event_tx))
    , context_(std::move(context))
    , temp_storage_(types::default_temp_storage())
    , global_limiter_(std::move(global_limiter))
{}

boost::asio::awaitable<void> DownloadManager::set_global_speed_limit(std::optional<std::uint64_t> speed_limit)
{
    auto const limit = speed_limit_of(speed_limit);
    if (limit) {
        CV_LOG_DEBUG(LogTarget, "Setting the global speed limit to {} bytes/sec", *limit);
    }
    // Called without a limit too, so that an earlier limit does not stay in force; only the log
    // line above is skipped.
    co_await global_limiter_.set_limit(limiter_rate(limit));
}

boost::asio::awaitable<void> DownloadManager::set_temp_storage(types::TempStorageSettings temp_storage)
{
    auto guard = co_await temp_storage_lock_.write();
    temp_storage_ = std::move(temp_storage);
}

boost::asio::awaitable<types::TempStorageSettings> DownloadManager::temp_storage() const
{
    auto guard = co_await temp_storage_lock_.read();
    // Returns a copy made under the read lock, so callers can go on using it across later awaits
    // without holding the lock.
    co_return temp_storage_;
}

boost::asio::awaitable<void> DownloadManager::remove_leftover_parts(std::span<types::Download const> downloads,
                                                                    types::TempStorageSettings const& temp_storage)
{
    // Ids and folders are gathered first, so that one scan of a folder serves all the completed
    // downloads. Two downloads with the same destination give the same candidates, and the search
    // before push_back keeps one of each.
    auto completed = std::set<types::Uuid>{};
    auto folders = std::vector<std::filesystem::path>{};
    for (auto const& download : downloads) {
        if (download.status != types::DownloadStatus::Completed) {
            continue;
        }
        completed.insert(download.id);
        for (auto& folder : storage::temp_dir_candidates(temp_storage, download.destination, data_dir_)) {
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                folders.push_back(std::move(folder));
            }
        }
    }
    // Without a completed download there is nothing to look for, and the trip to the blocking pool
    // is saved.
    if (completed.empty()) {
        co_return;
    }
    // g++ 12: named before co_await (HACKING.md)
    auto remove = [&folders, &completed] { remove_part_files_of(folders, completed); };
    // The lambda refers to folders and completed in this coroutine's frame, so the work must be
    // awaited here. Spawning it detached would leave it with dangling references.
    co_await runtime::blocking(*context_.blocking_pool, std::move(remove));
}

boost::asio::awaitable<types::Result<std::vector<types::Download>>> DownloadManager::restore_downloads()
{
    auto downloads = co_await storage::load_all(persistence_);
    if (!downloads) {
        co_return downloads.error();
    }
    CV_LOG_INFO(LogTarget, "Loaded {} downloads from database", downloads->size());
    // Read once, so that the removal of leftovers and the measuring below work from the same
    // choice even if it is replaced meanwhile.
    auto const temp_storage = co_await this->temp_storage();
    co_await remove_leftover_parts(*downloads, temp_storage);
    for (auto& download : *downloads) {
        if (download.status != types::DownloadStatus::Downloading) {
            continue;
        }
        CV_LOG_DEBUG(LogTarget, "Resetting stale Downloading → Paused: {}", download.filename);
        // The status is written before the parts are measured. A failed write ends the whole
        // restore with its error, and the rows reset before it stay paused.
        auto reset = co_await storage::update_download_status(persistence_, download.id, types::DownloadStatus::Paused,
                                                              std::nullopt);
        if (!reset) {
            co_return reset.error();
        }
        // Without segments there are no parts to measure, so the stored count is kept.
        if (download.segments.empty()) {
            continue;
        }
        // The run saved its count now and then and was stopped between two saves: its parts hold what arrived.
        // g++ 12: named before co_await (HACKING.md)
        auto measure = [id = download.id, segments = download.segments,
                        candidates =
                            storage::temp_dir_candidates(temp_storage, download.destination, data_dir_)]() mutable {
            // Runs on the blocking pool with its own copies of the segments and folders. Whatever
            // reconcile_segments does to the segments stays out of the record; only the byte count
            // comes back. candidates.front() requires at least one candidate folder.
            auto const folder = engine::find_scratch_dir(id, segments, candidates.front(), candidates);
            return engine::reconcile_segments(folder, id, segments);
        };
        auto const on_disk = co_await runtime::blocking(*context_.blocking_pool, std::move(measure));
        // If the record says 4000 and the parts hold 5000, then 5000 is written to the database
        // and to the returned record. Equal counts need no write.
        if (on_disk == download.downloaded) {
            continue;
        }
        auto recounted = co_await storage::update_download_progress(persistence_, download.id, on_disk);
        if (!recounted) {
            co_return recounted.error();
        }
        // Changed only after the write has succeeded, so the returned count matches the stored
        // one.
        download.downloaded = on_disk;
    }
    co_return std::move(*downloads);
}

boost::asio::awaitable<types::Result<void>> DownloadManager::start_download(types::Download download,
                                                                            RunSettings settings)
{
    // Copied because launch moves the record into the task, while the id is still needed
    // afterwards for the log lines and the NotFound error.
    auto const id = download.id;
    // Read before launch is built, because launch is an ordinary function and cannot await the
    // lock.
    auto const temp_storage = co_await this->temp_storage();
    // g++ 12: named before co_await (HACKING.md)
    auto const launch = DownloadRegistry::Launch{[&](DownloadRegistry::RunTicket ticket) {
        // launch refers to this coroutine's locals and moves the record and the login out of them.
        // It may therefore run once at most, and only before start_download returns.
        CV_LOG_INFO(LogTarget, "Starting download {}: {} (segments: {}, speed_limit: {}, max_retries: {})", id,
                    download.filename, settings.segment_count, types::debug_form(settings.speed_limit),
                    settings.max_retries);
        auto limiter = make_limiter(*context_.clock, settings.speed_limit);
        auto control = std::make_shared<engine::DownloadControl>();
        auto scratch_dir =
            resolve_scratch_dir(temp_storage, download.destination, data_dir_, download.size, context_.free_space);
        CV_LOG_INFO(LogTarget, "Scratch directory for {}: {}", id, scratch_dir.string());
        auto candidates = storage::temp_dir_candidates(temp_storage, download.destination, data_dir_);
        // Set before the task is spawned, so a download resumed with 500 bytes on disk counts on
        // from 500 and not from zero.
        control->byte_counter.store(bytes_done(download));

        // The user fields, the generation and the end signal are taken out here, because the
        // record and the ticket are moved away before the registry entry is built from them.
        auto fields = UserFields::of(download);
        auto const generation = ticket.generation;
        auto end = ticket.end;
        // control goes both into the task and into the ActiveDownload returned below, so the
        // registry and the run act on the same object. The limiter is likewise given to both.
        auto parts = engine::DownloadTaskParts{
            .download = std::move(download),
            .scratch_dir = std::move(scratch_dir),
            .scratch_candidates = std::move(candidates),
            .credentials = std::move(settings.login),
            .client = client_,
            .rate_limiter = limiter,
            .global_limiter = global_limiter_,
            .persistence = persistence_,
            .event_tx = event_tx_,
            .control = control,
            .segment_count = settings.segment_count,
            .max_retries = settings.max_retries,
            .retry_delay_seconds = settings.retry_delay_seconds,
            .blocking = context_.blocking_pool,
            .clock = context_.clock,
            .free_space = context_.free_space,
            .gate = registry_->run_gate(id, generation, context_.on_end_mark),
        };
        // The spawned coroutine owns its task, registry pointer and ticket, so it can outlive this
        // call. Success from start_download therefore does not mean that the download has
        // finished.
        runtime::spawn_detached(
            context_.executor,
            run_and_unregister(engine::DownloadTask{std::move(parts)}, registry_, id, std::move(ticket)),
            "download task");
        return ActiveDownload{generation, std::move(end), control, std::move(limiter), std::move(fields)};
    }};
    // The hook is optional and is awaited to its end before the registry is asked for a run, so
    // its work comes before any of the new task's.
    if (context_.before_run_start) {
        co_await context_.before_run_start(id);
    }
    // A second start of a running download is logged and counts as success. Only a deleted
    // download gives an error, so a start that arrives after the deletion does not bring it back.
    switch (co_await registry_->add_run(id, launch)) {
    case DownloadRegistry::Added::Started:
        break;
    case DownloadRegistry::Added::AlreadyRunning:
        CV_LOG_WARN(LogTarget, "Download {} is already running", id);
        break;
    case DownloadRegistry::Added::Removed:
        CV_LOG_INFO(LogTarget, "Download {} was deleted; not starting it", id);
        co_return types::CoreError{types::CoreError::NotFound{id}};
    }
    co_return types::Result<void>{};
}

boost::asio::awaitable<void> DownloadManager::remove_download(types::Uuid id)
{
    co_await registry_->remove(id);
}

boost::asio::awaitable<void> DownloadManager::keep_download(types::Uuid id)
{
    co_await registry_->keep(id);
}

boost::asio::awaitable<bool> DownloadManager::is_removed(types::Uuid id) const
{
    co_return co_await registry_->is_removed(id);
}

boost::asio::awaitable<types::Result<void>> DownloadManager::cancel_active_download(types::Uuid id)
{
    // g++ 12: named before co_await (HACKING.md)
    auto const record =
        DownloadRegistry::CancelRecord{[this, id](bool had_entry) -> boost::asio::awaitable<types::Result<void>> {
            // had_entry decides only whether this line is logged. The status is recorded either
            // way, so a download without a run can be cancelled too.
            if (had_entry) {
                CV_LOG_INFO(LogTarget, "Cancelled download {}", id);
            }
            auto stored = co_await storage::record_stop(persistence_, id, types::DownloadStatus::Cancelled);
            if (!stored) {
                co_return stored.error();
            }
            // record_stop gives false when the download has completed. That is not an error, but
            // no event is sent because the status has not changed.
            if (!*stored) {
                CV_LOG_INFO(LogTarget, "Download {} has completed; nothing to cancel", id);
                co_return types::Result<void>{};
            }
            // Sent after the write has succeeded, so listeners do not hear of a cancellation that
            // the database failed to take.
            event_tx_.send(types::event::DownloadStatusChanged{id, types::DownloadStatus::Cancelled, std::nullopt});
            co_return types::Result<void>{};
        }};
    // The callback is a coroutine lambda, whose captures live in the lambda object and not in the
    // coroutine's frame. record must therefore stay a local that outlives this await.
    co_return co_await registry_->cancel(id, record);
}

boost::asio::awaitable<types::Result<void>>
DownloadManager::set_download_speed_limit(types::Uuid id,
                                          std::optional<std::uint64_t> speed_limit,
                                          std::optional<std::uint64_t> effective_limit)
{
    // g++ 12: named before co_await (HACKING.md)
    auto const edit = RecordEdit{[speed_limit, effective_limit](types::Download& download) {
        // The two limits may differ: with no speed_limit and an effective_limit of 1000, the
        // record is saved without a limit of its own while a running download is set to 1000.
        download.speed_limit = speed_limit;
        return LimitChange::to(effective_limit);
    }};
    auto const edited = co_await edit_download(id, edit);
    if (!edited) {
        co_return edited.error();
    }
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<types::Download>> DownloadManager::edit_download(types::Uuid id,
                                                                                      RecordEdit const& edit)
{
    // g++ 12: named before co_await (HACKING.md)
    auto const change = DownloadRegistry::RecordChange{
        [this, id, &edit]() -> boost::asio::awaitable<types::Result<DownloadRegistry::ChangedRecord>> {
            // Loading, changing and saving all happen inside the callback given to the registry,
            // so the record is read afresh for this edit and not taken from the caller.
            auto loaded = co_await storage::require_download(persistence_, id);
            if (!loaded) {
                co_return loaded.error();
            }
            auto changed = DownloadRegistry::ChangedRecord{std::move(*loaded), LimitChange::unchanged()};
            // edit changes the record in place and returns what should happen to the rate of a
            // running download. The starting value, unchanged, is replaced by that answer.
            changed.rate = edit(changed.record);
            // A failed save returns the error in place of the changed record, so the registry gets
            // no new rate to go with an edit that was not stored.
            if (auto saved = co_await storage::save_download(persistence_, changed.record); !saved) {
                co_return saved.error();
            }
            co_return changed;
        }};
    // edit is held by reference throughout, so the caller must keep it alive until this coroutine
    // has finished.
    auto edited = co_await registry_->edit(id, change);
    if (!edited) {
        co_return edited.error();
    }
    if (edited->running_rate.changes_rate()) {
        CV_LOG_INFO(LogTarget, "Updated speed limit for active download {} to {} (effective: {})", id,
                    types::debug_form(edited->record.speed_limit), types::debug_form(edited->running_rate.limit()));
    }
    co_return std::move(edited->record);
}

boost::asio::awaitable<types::Result<void>> DownloadManager::pause_download(types::Uuid id)
{
    using Outcome = DownloadRegistry::PauseRaised::Outcome;
    auto const paused = types::event::DownloadStatusChanged{id, types::DownloadStatus::Paused, std::nullopt};
    // The event is handed over as a callback so that the registry decides whether and when it is
    // sent, as part of raising the pause.
    auto const raised = co_await registry_->raise_pause(id, [this, &paused] { event_tx_.send(paused); });
    switch (raised.outcome) {
    case Outcome::Raised:
        CV_LOG_INFO(LogTarget, "Signaled pause for download {}", id);
        // The caller does not wait for the database here. The generation goes along so that the
        // write is tied to the run that was paused.
        runtime::spawn_detached(context_.executor,
                                persist_pause_detached(registry_, persistence_, id, raised.generation),
                                "pause status write");
        co_return types::Result<void>{};
    // Neither event nor write: the run is already recording its own end, and a paused status could
    // contradict it.
    case Outcome::Ending:
        co_return types::Result<void>{};
    case Outcome::NotRegistered:
        break;
    }
    // With no run to signal, the database is the only place to record the pause, and the event
    // follows only if the status was really written. A failed write is logged and not returned.
    auto const stored = co_await storage::record_stop(persistence_, id, types::DownloadStatus::Paused);
    if (!stored) {
        CV_LOG_WARN(LogTarget, "Failed to update pause status in DB: {}", types::to_string(stored.error()));
    } else if (*stored) {
        event_tx_.send(paused);
    } else {
        CV_LOG_INFO(LogTarget, "Download {} has completed; nothing to pause", id);
    }
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> DownloadManager::resume_download(types::Uuid id, RunSettings settings)
{
    using Outcome = DownloadRegistry::ResumeInPlace::Outcome;
    // Tries the cheap way first: a paused run that still exists goes on with the new speed limit.
    // The other settings are used only if a new run is started further down.
    auto const found = co_await registry_->resume_in_place(id, settings.speed_limit);
    if (found.outcome == Outcome::Unpaused) {
        CV_LOG_INFO(LogTarget, "Unpaused running download {}", id);
        event_tx_.send(types::event::DownloadStatusChanged{id, types::DownloadStatus::Downloading, std::nullopt});
        runtime::spawn_detached(context_.executor,
                                persist_status_detached(registry_, persistence_, id, found.generation),
                                "resume status write");
        co_return types::Result<void>{};
    }
    auto const ending = found.outcome == Outcome::Ending;
    if (ending) {
        // It has stopped downloading and is recording its end: a new run starts once it is gone.
        co_await found.ending_run->wait();
        // A cancel that arrives during the wait would be undone by starting a new run. If the
        // count was 2 when the resume came in and is 3 now, the later cancel wins and nothing is
        // started.
        auto const cancels_now = co_await registry_->cancel_count(id);
        if (cancels_now != found.cancels_before) {
            CV_LOG_INFO(LogTarget, "Download {} was cancelled while its previous run ended; not resuming", id);
            co_return types::Result<void>{};
        }
    }
    CV_LOG_INFO(LogTarget, "Resuming download {} from DB", id);
    // Loaded after the wait, so the record includes what the previous run stored at its end.
    auto loaded = co_await storage::require_download(persistence_, id);
    if (!loaded) {
        co_return loaded.error();
    }
    if (ending && loaded->status == types::DownloadStatus::Completed) {
        // The pause came too late: the run it was meant for finished the file. Nothing is resumed, and parts of
        // the download that run did not remove (another plan's, a removal that failed) are not needed either.
        auto const temp_storage = co_await this->temp_storage();
        // The single record is passed as a span of length one. It passes the Completed filter in
        // remove_leftover_parts because its status has just been checked.
        co_await remove_leftover_parts(std::span{&*loaded, 1}, temp_storage);
        co_return types::Result<void>{};
    }
    // start_download asks the registry again, so if another start got in first during the awaits
    // above, this one ends as already running.
    co_return co_await start_download(std::move(*loaded), std::move(settings));
}

boost::asio::awaitable<void> DownloadManager::wait_for_run_end(types::Uuid id) const
{
    // Waits only for the run that is the latest at the time of the call, not for one started
    // afterwards. Without such a run it returns at once.
    if (auto const end = co_await registry_->latest_run(id)) {
        co_await end->wait();
    }
}

boost::asio::awaitable<bool> DownloadManager::is_running(types::Uuid id) const
{
    // Uses the same lookup as wait_for_run_end, so true means that there is a run whose end can be
    // waited for. The answer may be out of date by the time the caller acts on it.
    auto const end = co_await registry_->latest_run(id);
    co_return end != nullptr;
}

boost::asio::awaitable<bool> DownloadManager::is_registered(types::Uuid id) const
{
    co_return co_await registry_->is_registered(id);
}

boost::asio::awaitable<DownloadIds> DownloadManager::unended_runs() const
{
    co_return co_await registry_->unended_runs();
}

} // namespace corvantile::core
