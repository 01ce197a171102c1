#include "core/engine/download_task.hpp"

#include "core/engine/disk_room.hpp"
#include "core/engine/merge.hpp"
#include "core/engine/part_file.hpp"
#include "core/engine/progress_reporter.hpp"
#include "core/engine/resume_check.hpp"
#include "core/engine/segment_plan.hpp"
#include "core/engine/segment_worker.hpp"
#include "core/engine/stoppable.hpp"
#include "core/engine/transfer_probe.hpp"
#include "core/log/log.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/join_set.hpp"
#include "core/storage/download_rows.hpp"

#include <boost/asio/this_coro.hpp>
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

namespace corvantile::engine {

namespace {

using types::CoreError;
using types::DownloadStatus;

// A segment's index with its worker's result, as the join set yields it.
using Joined = std::pair<std::uint32_t, SegmentResult>;

struct TransferDone
{};

using TransferResult = std::variant<TransferDone, ResourceChanged, CoreError>;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

boost::asio::awaitable<Joined> run_worker(SegmentWorker worker, std::uint32_t index)
{
    auto result = co_await SegmentWorker::run(std::move(worker));
    co_return Joined{index, std::move(result)};
}

boost::asio::awaitable<void> save_byte_count(storage::Persistence persistence, types::Uuid id, std::uint64_t downloaded)
{
    // The reporter saves again a few seconds later; a failed save has nothing to tell anyone.
    [[maybe_unused]] auto const saved =
        co_await storage::update_download_progress(std::move(persistence), id, downloaded);
}

// One run of a download task.
class DownloadRun
{
public:
    explicit DownloadRun(DownloadTaskParts& parts)
        : parts_(parts)
        , record_(parts.download)
        , persisted_(parts.download)
        , control_(*parts.control)
        , auth_(parts.download.url, parts.credentials, parts.download.cookies)
        , scratch_dir_(parts.scratch_dir)
    {}

    boost::asio::awaitable<types::Result<void>> run();

private:
    // What ends a step early: the run's result, already recorded.
    using Ended = std::optional<types::Result<void>>;
    using Held = std::unique_ptr<RunGate::Hold>;

    // Through the gate when there is one; without one every change is recorded and every pause ends the run.
    boost::asio::awaitable<Held> hold() const;
    boost::asio::awaitable<bool> ending(bool pausing) const;

    boost::asio::awaitable<types::Result<void>> update_status(DownloadStatus status, std::optional<std::string> error);
    // The same with the hold taken.
    boost::asio::awaitable<types::Result<void>> write_status(DownloadStatus status, std::optional<std::string> error);
    // Saves the record whole (a stale run saves nothing: false) and announces it when `announce`.
    boost::asio::awaitable<types::Result<bool>> save_record(bool announce);
    // Records the end that `error` brings. None only for a pause that a resume withdrew before the run marked
    // itself ending: the run then goes on.
    boost::asio::awaitable<Ended> stop_for(CoreError error);
    // stop_for() for errors that are never a pause of their own: always recorded.
    boost::asio::awaitable<types::Result<void>> end_with(CoreError error);
    boost::asio::awaitable<types::Result<void>> record_end(CoreError error, bool cancelled, bool paused);
    boost::asio::awaitable<Ended> prepare_scratch();
    boost::asio::awaitable<Ended> make_plan();
    // The room check's error for what the download still has to write (disk_room.hpp); none when there is room
    // or its size is not known.
    boost::asio::awaitable<std::optional<CoreError>> room_shortfall();
    // Ends the run when room_shortfall() finds one.
    boost::asio::awaitable<Ended> check_room_left();
    // For a write that found no room: the room check's text when it finds the disks short, else `error` itself.
    boost::asio::awaitable<CoreError> explain_out_of_room(CoreError error);
    boost::asio::awaitable<Ended> start_over(ResourceChanged const& changed);
    boost::asio::awaitable<TransferResult> run_single_segment();
    boost::asio::awaitable<TransferResult> run_segments();
    // The rounds of segment workers, each round retrying the segments the one before failed; `workers` holds the
    // round at work.
    boost::asio::awaitable<TransferResult> run_segment_rounds(boost::asio::any_io_executor const& executor,
                                                              std::optional<runtime::JoinSet<Joined>>& workers);
    boost::asio::awaitable<types::Result<void>> merge_and_finish();

    [[nodiscard]] SegmentWorker make_worker(types::Segment const& segment) const;
    [[nodiscard]] std::vector<MergePart> merge_parts_of_record() const;
    boost::asio::awaitable<void> delete_parts(std::vector<MergePart> const& parts);
    void start_reporter(boost::asio::any_io_executor const& executor);
    boost::asio::awaitable<void> stop_reporter();
    void announce_record() const;

    DownloadTaskParts& parts_;
    types::Download& record_;
    // The record as last saved whole: a failure saves a learned final URL on top of it and nothing else.
    types::Download persisted_;
    DownloadControl& control_;
    RequestAuth const auth_;
    std::filesystem::path scratch_dir_;
    std::unique_ptr<runtime::JoinSet<void>> reporter_;
    bool started_over_ = false;
    bool ranges_off_ = false;
};

boost::asio::awaitable<DownloadRun::Held> DownloadRun::hold() const
{
    if (!parts_.gate) {
        co_return std::make_unique<RunGate::Hold>();
    }
    co_return co_await parts_.gate->hold();
}

boost::asio::awaitable<bool> DownloadRun::ending(bool pausing) const
{
    if (!parts_.gate) {
        co_return true;
    }
    co_return co_await parts_.gate->ending(pausing);
}

boost::asio::awaitable<types::Result<void>> DownloadRun::update_status(DownloadStatus status,
                                                                       std::optional<std::string> error)
{
    record_.status = status;
    auto const held = co_await hold();
    if (!held) {
        co_return types::Result<void>{}; // a stale run records nothing
    }
    co_return co_await write_status(status, std::move(error));
}

boost::asio::awaitable<types::Result<void>> DownloadRun::write_status(DownloadStatus status,
                                                                      std::optional<std::string> error)
{
    record_.status = status;
    auto stored = co_await storage::update_download_status(parts_.persistence, record_.id, status, error);
    if (!stored) {
        co_return stored.error();
    }
    parts_.event_tx.send(types::event::DownloadStatusChanged{record_.id, status, std::move(error)});
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<bool>> DownloadRun::save_record(bool announce)
{
    auto const held = co_await hold();
    if (!held) {
        co_return false;
    }
    held->apply_user_edits(record_);
    if (auto saved = co_await storage::save_download(parts_.persistence, record_); !saved) {
        co_return saved.error();
    }
    persisted_ = record_;
    if (announce) {
        announce_record();
    }
    co_return true;
}

boost::asio::awaitable<DownloadRun::Ended> DownloadRun::stop_for(CoreError error)
{
    auto const cancelled = error.is<CoreError::Cancelled>() || control_.cancel_flag.load();
    auto paused = !cancelled && (error.is<CoreError::Paused>() || control_.pause_flag.load());
    if (!co_await ending(paused)) {
        if (error.is<CoreError::Paused>()) {
            CV_LOG_INFO(DownloadTaskLogTarget, "Pause withdrawn, download goes on: {}", record_.filename);
            co_return std::nullopt;
        }
        // The flag met a failure of its own; with the pause withdrawn that failure is what ends the run.
        paused = false;
        [[maybe_unused]] auto const marked = co_await ending(false);
    }
    co_return co_await record_end(std::move(error), cancelled, paused);
}

boost::asio::awaitable<types::Result<void>> DownloadRun::end_with(CoreError error)
{
    auto ended = co_await stop_for(std::move(error));
    co_return ended ? std::move(*ended) : types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> DownloadRun::record_end(CoreError error, bool cancelled, bool paused)
{
    if (cancelled) {
        CV_LOG_INFO(DownloadTaskLogTarget, "Download cancelled: {}", record_.filename);
        co_return co_await update_status(DownloadStatus::Cancelled, std::nullopt);
    }
    if (paused) {
        CV_LOG_INFO(DownloadTaskLogTarget, "Download paused: {}", record_.filename);
        record_.status = DownloadStatus::Paused;
    }
    auto const held = co_await hold();
    if (!held) {
        // A stale run records nothing.
        if (paused) {
            co_return types::Result<void>{};
        }
        co_return error;
    }
    // The reporter saves the count only every few seconds; a run that stops with its parts kept leaves the count
    // they hold, which is what the list shows until a resume recounts them.
    co_await save_byte_count(parts_.persistence, record_.id, control_.byte_counter.load());
    if (paused) {
        co_return co_await write_status(DownloadStatus::Paused, std::nullopt);
    }
    if (auto const* auth = error.get_if<CoreError::AuthRequired>()) {
        CV_LOG_INFO(DownloadTaskLogTarget, "Download requires authentication for domain: {}", auth->domain);
        parts_.event_tx.send(types::event::CredentialRequired{record_.id, auth->domain, auth->url, auth->status});
    }
    auto text = types::to_string(error);
    CV_LOG_ERROR(DownloadTaskLogTarget, "Download failed: {} - {}", record_.filename, text);
    record_.status = DownloadStatus::Failed;
    record_.error = text;
    if (record_.final_url != persisted_.final_url) {
        // A login demand behind a redirect names the final URL that the next attempt must ask first.
        auto with_final_url = persisted_;
        held->apply_user_edits(with_final_url);
        with_final_url.final_url = record_.final_url;
        with_final_url.status = DownloadStatus::Failed;
        with_final_url.error = text;
        if (co_await storage::save_download(parts_.persistence, with_final_url)) {
            persisted_ = std::move(with_final_url);
        }
    }
    if (auto stored = co_await write_status(DownloadStatus::Failed, std::move(text)); !stored) {
        co_return stored.error();
    }
    co_return error;
}

boost::asio::awaitable<DownloadRun::Ended> DownloadRun::prepare_scratch()
{
    struct Prepared
    {
        std::filesystem::path folder;
        std::error_code error;
        std::vector<types::Segment> segments;
        std::uint64_t on_disk = 0;
    };
    // g++ 12: named before co_await (HACKING.md)
    auto prepare = [id = record_.id, segments = record_.segments, chosen = parts_.scratch_dir,
                    candidates = parts_.scratch_candidates, target = record_.destination / record_.filename]() mutable {
        // A merge cut short by a kill left its hidden file beside the target; this run makes its own.
        remove_merge_leftover(target, id);
        auto result = Prepared{};
        result.folder = find_scratch_dir(id, segments, chosen, candidates);
        std::filesystem::create_directories(result.folder, result.error);
        if (!result.error) {
            result.on_disk = reconcile_segments(result.folder, id, segments);
        }
        result.segments = std::move(segments);
        return result;
    };
    auto prepared = co_await runtime::blocking(*parts_.blocking, std::move(prepare));
    if (prepared.error) {
        CV_LOG_ERROR(DownloadTaskLogTarget, "Failed to create scratch directory {}: {}", prepared.folder.string(),
                     prepared.error.message());
        co_return co_await end_with(CoreError::io(prepared.error));
    }
    if (prepared.folder != parts_.scratch_dir) {
        CV_LOG_INFO(DownloadTaskLogTarget, "Resuming from part files in {}", prepared.folder.string());
    }
    scratch_dir_ = std::move(prepared.folder);
    record_.segments = std::move(prepared.segments);
    control_.byte_counter.store(prepared.on_disk);
    co_return std::nullopt;
}

boost::asio::awaitable<DownloadRun::Ended> DownloadRun::make_plan()
{
    CV_LOG_INFO(DownloadTaskLogTarget, "No segments found, initializing...");
    auto probed = co_await probe_transfer(record_, parts_.client, auth_, control_);
    if (!probed) {
        co_return co_await end_with(probed.error());
    }
    if (control_.cancel_flag.load()) {
        auto cancelled = CoreError{CoreError::Cancelled{}}; // g++ 12: named before co_await (HACKING.md)
        co_return co_await end_with(std::move(cancelled));
    }
    if (control_.pause_flag.load()) {
        // The probe may have been cut short: after a withdrawn pause the segments stay empty and run() probes again.
        auto paused = CoreError{CoreError::Paused{}};
        co_return co_await stop_for(std::move(paused));
    }

    auto const ranges = *probed && !ranges_off_;
    record_.segments = plan_segments(ranges, record_.size, parts_.segment_count);
    if (plan_splits(ranges, record_.size, parts_.segment_count)) {
        CV_LOG_INFO(DownloadTaskLogTarget, "Initialized {} segments", record_.segments.size());
    } else {
        CV_LOG_INFO(DownloadTaskLogTarget, "Initialized single segment (no range support or small file)");
    }
    if (auto saved = co_await save_record(true); !saved) {
        co_return co_await end_with(saved.error());
    } else if (!*saved) {
        co_return types::Result<void>{}; // a stale run ends here; its cancel is recorded
    }
    co_return std::nullopt;
}

std::optional<RoomNeeded>
room_needed_for(types::Download const& record, std::filesystem::path const& scratch_dir, std::uint64_t bytes_done)
{
    if (!record.size) {
        return std::nullopt;
    }
    return RoomNeeded{
        .scratch_dir = scratch_dir,
        .destination = record.destination,
        .missing_part_bytes = *record.size - std::min(*record.size, bytes_done),
        .file_bytes = *record.size,
    };
}

boost::asio::awaitable<std::optional<CoreError>> DownloadRun::room_shortfall()
{
    auto const needed = room_needed_for(record_, scratch_dir_, control_.byte_counter.load());
    if (!needed) {
        co_return std::nullopt;
    }
    auto check = [needed = *needed, free_space = parts_.free_space] { return check_room(needed, free_space); };
    co_return co_await runtime::blocking(*parts_.blocking, std::move(check));
}

boost::asio::awaitable<DownloadRun::Ended> DownloadRun::check_room_left()
{
    auto short_of_room = co_await room_shortfall();
    if (!short_of_room) {
        co_return std::nullopt;
    }
    co_return co_await end_with(std::move(*short_of_room));
}

boost::asio::awaitable<CoreError> DownloadRun::explain_out_of_room(CoreError error)
{
    if (!is_out_of_room(error)) {
        co_return error;
    }
    auto short_of_room = co_await room_shortfall();
    co_return short_of_room ? std::move(*short_of_room) : std::move(error);
}

boost::asio::awaitable<DownloadRun::Ended> DownloadRun::start_over(ResourceChanged const& changed)
{
    if (started_over_) {
        // g++ 12: named before co_await (HACKING.md)
        auto error = CoreError{CoreError::Server{
            changed.status, fmt::format("The file changed on the server during the download ({})", changed.reason)}};
        co_return co_await end_with(std::move(error));
    }
    started_over_ = true;
    ranges_off_ = ranges_off_ || changed.ranges_ignored;
    CV_LOG_WARN(DownloadTaskLogTarget, "Starting download {} over: {}", record_.id, changed.reason);

    auto discard = [parts = merge_parts_of_record()] {
        for (auto const& part : parts) {
            ::unlink(part.path.c_str());
        }
    };
    co_await runtime::blocking(*parts_.blocking, std::move(discard));
    record_.size.reset();
    record_.final_url.reset();
    record_.segments.clear();
    record_.downloaded = 0;
    control_.byte_counter.store(0);
    if (auto saved = co_await save_record(true); !saved) {
        co_return co_await end_with(saved.error());
    } else if (!*saved) {
        co_return types::Result<void>{};
    }
    co_return std::nullopt;
}

SegmentWorker DownloadRun::make_worker(types::Segment const& segment) const
{
    return SegmentWorker{SegmentWorkerParts{
        .download_id = record_.id,
        .segment = segment,
        .url = record_.final_url.value_or(record_.url),
        .scratch_dir = scratch_dir_,
        .download_size = record_.size,
        .client = parts_.client,
        .limiter = parts_.rate_limiter,
        .global_limiter = parts_.global_limiter,
        .persistence = parts_.persistence,
        .event_tx = parts_.event_tx,
        .control = parts_.control,
        .auth = auth_,
        .blocking = parts_.blocking,
        .clock = parts_.clock,
    }};
}

std::vector<MergePart> DownloadRun::merge_parts_of_record() const
{
    auto parts = std::vector<MergePart>{};
    parts.reserve(record_.segments.size());
    for (auto const& segment : record_.segments) {
        auto expected =
            segment.end == types::Segment::OpenEnd ? std::nullopt : std::optional{segment.end - segment.start + 1};
        parts.push_back(MergePart{segment.index, part_file_path(scratch_dir_, record_.id, segment.index), expected});
    }
    return parts;
}

void DownloadRun::start_reporter(boost::asio::any_io_executor const& executor)
{
    reporter_ = std::make_unique<runtime::JoinSet<void>>(executor);
    auto context = ProgressReporterContext{
        record_.id,
        record_.size,
        parts_.control,
        parts_.event_tx,
        parts_.clock,
        [persistence = parts_.persistence, id = record_.id](std::uint64_t downloaded) {
            return save_byte_count(persistence, id, downloaded);
        },
    };
    reporter_->spawn(run_progress_reporter(std::move(context)));
}

boost::asio::awaitable<void> DownloadRun::stop_reporter()
{
    // The reporter is ended by cancelling its task rather than by setting the cancel flag, so that a flag set
    // afterwards still means the user's cancel and a transfer can follow this one in the same run.
    if (!reporter_) {
        co_return;
    }
    reporter_->abort_all();
    for (;;) {
        auto const ended = co_await reporter_->join_next();
        if (!ended) {
            break;
        }
    }
    reporter_.reset();
}

void DownloadRun::announce_record() const
{
    parts_.event_tx.send(types::event::DownloadUpdated{record_});
}

boost::asio::awaitable<TransferResult> DownloadRun::run_single_segment()
{
    start_reporter(co_await boost::asio::this_coro::executor);
    auto worker = make_worker(record_.segments.front());
    auto result = co_await SegmentWorker::run(std::move(worker));
    co_await stop_reporter();

    if (auto* changed = std::get_if<ResourceChanged>(&result)) {
        co_return std::move(*changed);
    }
    if (auto* error = std::get_if<CoreError>(&result)) {
        co_return std::move(*error);
    }
    auto const& done = std::get<SegmentDone>(result);
    auto& segment = record_.segments.front();
    auto const open_end = segment.end == types::Segment::OpenEnd;
    // An open-ended segment ends with the body: its length is the file's size even when no header told it.
    auto const size = done.total_size ? done.total_size : open_end ? std::optional{done.bytes} : std::nullopt;
    if (size) {
        record_.size = size;
        if (open_end && *size > 0) {
            segment.end = *size - 1;
            segment.downloaded = *size;
        }
        segment.complete = true;
        if (auto saved = co_await save_record(true); !saved) {
            co_return saved.error();
        } else if (!*saved) {
            co_return CoreError{CoreError::Cancelled{}}; // only a cancel makes a run stale
        }
        CV_LOG_INFO(DownloadTaskLogTarget, "Updated download size to {} bytes (discovered during download)", *size);
    }
    co_return TransferDone{};
}

boost::asio::awaitable<TransferResult> DownloadRun::run_segments()
{
    auto const executor = co_await boost::asio::this_coro::executor;
    auto workers = std::optional<runtime::JoinSet<Joined>>{};
    start_reporter(executor);
    auto result = co_await run_segment_rounds(executor, workers);
    co_await stop_reporter();
    // Only a fatal result leaves workers running. They stop here, after the reporter; waiting for them keeps their
    // part files closed before anything else touches them.
    if (workers) {
        workers->abort_all();
        for (;;) {
            auto const ended = co_await workers->join_next();
            if (!ended) {
                break;
            }
        }
    }
    co_return result;
}

boost::asio::awaitable<TransferResult> DownloadRun::run_segment_rounds(boost::asio::any_io_executor const& executor,
                                                                       std::optional<runtime::JoinSet<Joined>>& workers)
{
    auto attempts = std::map<std::uint32_t, std::uint32_t>{};
    auto to_start = std::vector<types::Segment>{};
    std::copy_if(record_.segments.begin(), record_.segments.end(), std::back_inserter(to_start),
                 [](types::Segment const& segment) { return !segment.complete; });
    for (;;) {
        workers.emplace(executor);
        for (auto const& segment : to_start) {
            workers->spawn(run_worker(make_worker(segment), segment.index));
        }
        auto failed = std::vector<types::Segment>{};
        auto paused = false;
        auto cancelled = false;
        auto fatal = std::optional<TransferResult>{};
        while (!fatal) {
            auto joined = co_await workers->join_next();
            if (!joined) {
                break;
            }
            if (!*joined) {
                auto const& text = joined->error().text();
                CV_LOG_ERROR(DownloadTaskLogTarget, "Segment task panicked: {}", text);
                fatal = CoreError{CoreError::Unknown{fmt::format("Segment task panicked: {}", text)}};
                break;
            }
            auto& [index, result] = joined->value();
            if (auto const* done = std::get_if<SegmentDone>(&result)) {
                CV_LOG_INFO(DownloadTaskLogTarget, "Segment {} completed", index);
                if (done->total_size) {
                    CV_LOG_INFO(DownloadTaskLogTarget, "Segment {} discovered size (unusual for multi-segment)", index);
                }
                continue;
            }
            if (auto* changed = std::get_if<ResourceChanged>(&result)) {
                fatal = std::move(*changed);
                break;
            }
            auto& error = std::get<CoreError>(result);
            if (error.is<CoreError::Cancelled>()) {
                CV_LOG_INFO(DownloadTaskLogTarget, "Segment {} cancelled", index);
                control_.cancel_flag.store(true);
                cancelled = true;
            } else if (error.is<CoreError::Paused>()) {
                // The flag is not raised again here: a resume may have cleared it since this worker saw it.
                CV_LOG_INFO(DownloadTaskLogTarget, "Segment {} paused", index);
                paused = true;
            } else if (is_out_of_room(error)) {
                // Waiting does not make room: the download fails now, its parts kept for a resume.
                CV_LOG_ERROR(DownloadTaskLogTarget, "Segment {} found no room on the disk: {}", index,
                             types::to_string(error));
                fatal = std::move(error);
            } else if (auto const count = ++attempts[index]; count > parts_.max_retries) {
                CV_LOG_ERROR(DownloadTaskLogTarget, "Segment {} failed after {} attempts: {}", index,
                             parts_.max_retries, types::to_string(error));
                fatal = std::move(error);
            } else {
                CV_LOG_WARN(DownloadTaskLogTarget, "Segment {} failed (attempt {}/{}): {}. Will retry.", index, count,
                            parts_.max_retries, types::to_string(error));
                auto const recorded =
                    std::find_if(record_.segments.begin(), record_.segments.end(),
                                 [failed_index = index](types::Segment const& s) { return s.index == failed_index; });
                failed.push_back(*recorded);
            }
        }
        if (fatal) {
            co_return std::move(*fatal);
        }
        if (paused || cancelled) {
            co_return paused ? CoreError{CoreError::Paused{}} : CoreError{CoreError::Cancelled{}};
        }
        if (failed.empty()) {
            co_return TransferDone{};
        }
        CV_LOG_INFO(DownloadTaskLogTarget, "Retrying {} failed segments after {} seconds delay...", failed.size(),
                    parts_.retry_delay_seconds);
        co_await sleep_unless_stopped(*parts_.clock, std::chrono::seconds(parts_.retry_delay_seconds), control_);
        if (control_.cancel_flag.load()) {
            co_return CoreError{CoreError::Cancelled{}};
        }
        if (control_.pause_flag.load()) {
            co_return CoreError{CoreError::Paused{}};
        }
        to_start = std::move(failed);
    }
}

boost::asio::awaitable<void> DownloadRun::delete_parts(std::vector<MergePart> const& parts)
{
    // All at once, each on a pool thread: freeing a big file's blocks is most of the cost of deleting it, and the
    // system frees different files in parallel.
    auto removals = runtime::JoinSet<void>{co_await boost::asio::this_coro::executor};
    for (auto const& part : parts) {
        removals.spawn(runtime::blocking(*parts_.blocking, [part] { remove_part(part); }));
    }
    for (;;) {
        auto const removed = co_await removals.join_next();
        if (!removed) {
            break;
        }
    }
    auto remove_folder = [folder = scratch_dir_] { remove_scratch_dir_if_empty(folder); };
    co_await runtime::blocking(*parts_.blocking, std::move(remove_folder));
}

boost::asio::awaitable<types::Result<void>> DownloadRun::merge_and_finish()
{
    CV_LOG_INFO(DownloadTaskLogTarget, "All segments complete, merging...");
    if (auto const held = co_await hold()) {
        held->apply_user_edits(record_); // a folder chosen during the run is where the file goes
    }
    auto const merged_into = record_.destination;
    auto const final_path = merged_into / record_.filename;
    auto const parts = merge_parts_of_record();
    auto const any_open_end =
        std::any_of(parts.begin(), parts.end(), [](MergePart const& p) { return !p.expected_bytes; });
    auto const expected_total = any_open_end ? std::nullopt : record_.size;
    // One part after the other: writers of one file take its lock in turn, so copying parts at the same time
    // only spins on it.
    auto merge = [&parts, &final_path, id = record_.id, expected_total] {
        return merge_parts(parts, final_path, id, expected_total);
    };
    auto merged = co_await runtime::blocking(*parts_.blocking, std::move(merge));
    if (!merged) {
        auto error = co_await explain_out_of_room(merged.error());
        co_return co_await end_with(std::move(error));
    }

    auto total = std::uint64_t{0};
    for (auto i = std::size_t{0}; i < record_.segments.size(); ++i) {
        auto& segment = record_.segments[i];
        segment.complete = true;
        if (i < merged->size()) {
            auto const bytes = (*merged)[i];
            segment.downloaded = bytes;
            if (bytes > 0 && segment.end == types::Segment::OpenEnd) {
                segment.end = saturating_add(segment.start, bytes) - 1;
            }
        }
        total = saturating_add(total, segment.downloaded);
    }
    if (!record_.size && total > 0) {
        record_.size = total;
        CV_LOG_INFO(DownloadTaskLogTarget, "Final download size determined: {} bytes", total);
    }
    [[maybe_unused]] auto const marked = co_await ending(false);
    auto held = co_await hold();
    if (!held) {
        // Cancelled (or deleted) at the last moment: the cancel is recorded, and a cancelled download has no file.
        // The parts stay for a later resume to merge again.
        auto withdraw = [&final_path] {
            if (::unlink(final_path.c_str()) == 0) {
                CV_LOG_INFO(DownloadTaskLogTarget, "Cancelled once merged; removed {}", final_path.string());
            }
        };
        co_await runtime::blocking(*parts_.blocking, std::move(withdraw));
        co_return types::Result<void>{};
    }
    held->apply_user_edits(record_);
    record_.destination = merged_into; // a folder chosen during the merge comes too late
    record_.status = DownloadStatus::Completed;
    record_.downloaded = total;
    if (auto saved = co_await storage::save_download(parts_.persistence, record_); !saved) {
        held.reset();
        co_return co_await end_with(saved.error());
    }
    persisted_ = record_;
    if (auto stored = co_await write_status(DownloadStatus::Completed, std::nullopt); !stored) {
        co_return stored.error();
    }
    // The status write stamps the completion time; the announced record carries the stored one.
    if (auto const stored = co_await storage::get_download(parts_.persistence, record_.id); stored && *stored) {
        record_.completed_at = (*stored)->completed_at;
        persisted_.completed_at = record_.completed_at;
    }
    announce_record();
    held.reset();
    // Only now, with the file in place and its completion saved, are the parts no longer needed.
    co_await delete_parts(parts);
    CV_LOG_INFO(DownloadTaskLogTarget, "Download completed: {}", record_.filename);
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> DownloadRun::run()
{
    CV_LOG_INFO(DownloadTaskLogTarget, "Starting download task for {}: {} with segment_count={}", record_.id,
                record_.filename, parts_.segment_count);
    if (control_.cancel_flag.load()) {
        auto cancelled = CoreError{CoreError::Cancelled{}};
        co_return co_await end_with(std::move(cancelled));
    }
    if (control_.pause_flag.load()) {
        auto paused = CoreError{CoreError::Paused{}};
        if (auto ended = co_await stop_for(std::move(paused))) {
            co_return std::move(*ended);
        }
    }
    if (auto stored = co_await update_status(DownloadStatus::Downloading, std::nullopt); !stored) {
        co_return stored;
    }
    persisted_.status = DownloadStatus::Downloading;
    if (auto ended = co_await prepare_scratch()) {
        co_return std::move(*ended);
    }
    if (auto const held = co_await hold()) {
        parts_.event_tx.send(
            types::event::DownloadProgress{record_.id, control_.byte_counter.load(), record_.size, 0, std::nullopt});
    }

    for (;;) {
        if (record_.segments.empty()) {
            if (auto ended = co_await make_plan()) {
                co_return std::move(*ended);
            }
            if (record_.segments.empty()) {
                continue; // a withdrawn pause cut the probe short
            }
        }
        if (auto ended = co_await check_room_left()) {
            co_return std::move(*ended);
        }
        auto result = TransferResult{};
        if (std::all_of(record_.segments.begin(), record_.segments.end(), [](auto const& s) { return s.complete; })) {
            CV_LOG_INFO(DownloadTaskLogTarget, "All segments already complete, skipping to merge");
        } else if (record_.segments.size() == 1) {
            result = co_await run_single_segment();
        } else {
            result = co_await run_segments();
        }
        if (auto const* changed = std::get_if<ResourceChanged>(&result)) {
            if (auto ended = co_await start_over(*changed)) {
                co_return std::move(*ended);
            }
            continue;
        }
        if (auto* error = std::get_if<CoreError>(&result)) {
            *error = co_await explain_out_of_room(std::move(*error));
            if (auto ended = co_await stop_for(std::move(*error))) {
                co_return std::move(*ended);
            }
            continue; // a resume withdrew the pause: the workers start again from their parts
        }
        co_return co_await merge_and_finish();
    }
}

} // namespace

boost::asio::awaitable<types::Result<void>> DownloadTask::run(DownloadTask task)
{
    auto download_run = DownloadRun{task.parts_};
    co_return co_await download_run.run();
}

} // namespace corvantile::engine
