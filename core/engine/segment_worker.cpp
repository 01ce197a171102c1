/*
 * Downloads one segment into its part file by a loop of requests, each starting at the first byte
 * still missing. SegmentWorker owns the parts, and its run builds a SegmentRun that refers to them
 * and keeps the state between requests. open_part must come before the loop: it sets
 * segment_.downloaded from the file's length, and the next offset, the write position and the
 * saved row all follow from that one count. Each accepted answer with bytes to give goes through
 * receive, which stores them with write_chunk. A run that fills the segment ends in finish, a
 * pause or cancel in stopped.
 */
#include "core/engine/segment_worker.hpp"

#include "core/engine/part_file.hpp"
#include "core/engine/stoppable.hpp"
#include "core/log/log.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/storage/download_rows.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>

namespace corvantile::engine {

namespace {

// SegmentProgress events are for a progress bar: a few per second are plenty.
auto constexpr ProgressEventInterval = std::chrono::milliseconds(300);
// A resume after a crash loses at most this much of the row's progress; the part file keeps the bytes anyway.
auto constexpr ProgressSaveInterval = std::chrono::seconds(2);

using Clock = runtime::Clock;

// Gives zero rather than a negative span when `now` is not later, so an event or save is then
// simply not due yet.
Clock::Duration since(Clock::MonotonicTime earlier, Clock::MonotonicTime now) noexcept
{
    return now > earlier ? now - earlier : Clock::Duration{0};
}

// One run of a worker: the state it keeps between requests.
class SegmentRun
{
public:
    // Keeps references into `parts` and to `temp_path`, so both must outlive the run; control and
    // clock are dereferenced here and must not be null.
    SegmentRun(SegmentWorkerParts& parts, std::filesystem::path const& temp_path)
        : parts_(parts)
        , segment_(parts.segment)
        , temp_path_(temp_path)
        , control_(*parts.control)
        , clock_(*parts.clock)
        , limits_{parts.limiter, parts.global_limiter}
    {}

    boost::asio::awaitable<SegmentResult> run();

private:
    struct Opened
    {
        PartFile file;
        std::uint64_t length;
    };

    [[nodiscard]] bool open_end() const noexcept { return segment_.end == types::Segment::OpenEnd; }
    [[nodiscard]] std::uint64_t next_byte() const noexcept { return segment_.start + segment_.downloaded; }
    // The last byte of the segment as far as it is known now.
    [[nodiscard]] std::optional<std::uint64_t> last_byte() const noexcept;
    [[nodiscard]] bool all_bytes_present() const noexcept;

    boost::asio::awaitable<types::Result<void>> open_part();
    boost::asio::awaitable<types::Result<void>> save_progress(bool complete);
    boost::asio::awaitable<SegmentResult> stopped();
    boost::asio::awaitable<SegmentResult> finish(bool received);
    // How the body of one answer ended: with the run's result, or (none) at its end, or where the bytes for this
    // segment ran out (excess).
    struct Received
    {
        std::optional<SegmentResult> result{};
        bool excess = false;
    };

    boost::asio::awaitable<Received> receive(http::Response& response, UsableAnswer const& answer);
    // Writes a chunk at the end of the part and counts it, sending SegmentProgress when due.
    boost::asio::awaitable<types::Result<void>> write_chunk(std::span<std::byte const> chunk);
    // Saves the progress when due; the run's result when the save failed.
    boost::asio::awaitable<std::optional<SegmentResult>> save_when_due();
    void learn_total(UsableAnswer const& answer);

    SegmentWorkerParts& parts_;
    types::Segment& segment_;
    std::filesystem::path const& temp_path_;
    DownloadControl& control_;
    Clock& clock_;
    RateLimits limits_;
    // Empty until open_part succeeds; write_chunk and finish use it without a test.
    std::optional<PartFile> file_;
    std::optional<std::uint64_t> total_size_;
    // This and last_save_at_ start counting at the first accepted answer, so time spent waiting
    // for the server does not make an event or a save due.
    Clock::MonotonicTime last_event_at_{};
    Clock::MonotonicTime last_save_at_{};
    bool wrote_ = false;
};

// A total of 0 gives none, because 0 - 1 would wrap to a huge offset; all_bytes_present deals with
// that total itself.
std::optional<std::uint64_t> SegmentRun::last_byte() const noexcept
{
    if (!open_end()) {
        return segment_.end;
    }
    if (total_size_ && *total_size_ > 0) {
        return *total_size_ - 1;
    }
    return std::nullopt;
}

// An open end is compared with the total directly, so a total of 0 is complete with no bytes at
// all. A fixed segment 100-199 is complete once 100 bytes are in, when next_byte() is 200. While
// no end is known the result is false.
bool SegmentRun::all_bytes_present() const noexcept
{
    if (open_end() && total_size_) {
        return next_byte() >= *total_size_;
    }
    auto const last = last_byte();
    return last && next_byte() > *last;
}

// Opens, measures and if need be shortens the part in one job on the blocking pool, so that file
// calls do not hold up the coroutine's executor. The job uses `this`, which stays valid because
// the coroutine waits for it.
boost::asio::awaitable<types::Result<void>> SegmentRun::open_part()
{
    // g++ 12: named before co_await (HACKING.md)
    auto open = [this]() -> types::Result<Opened> {
        auto file = PartFile::open(temp_path_);
        if (!file) {
            return file.error();
        }
        auto length = file->length();
        if (!length) {
            return length.error();
        }
        // A part longer than its segment holds bytes of another segment after its own: keep only its own.
        if (!open_end() && *length > segment_.end - segment_.start + 1) {
            // Both ends are inclusive, so a segment 100-199 keeps 100 bytes.
            auto const own = segment_.end - segment_.start + 1;
            if (auto cut = file->truncate(own); !cut) {
                return cut.error();
            }
            *length = own;
        }
        return Opened{std::move(*file), *length};
    };
    auto opened = co_await runtime::blocking(*parts_.blocking, std::move(open));
    if (!opened) {
        co_return opened.error();
    }
    file_.emplace(std::move(opened->file));
    // An empty part restarts the segment, whatever its row said: the bytes it counted are gone.
    segment_.downloaded = opened->length;
    if (opened->length > 0) {
        CV_LOG_INFO(SegmentWorkerLogTarget, "Resuming segment {} from byte {}", segment_.index, opened->length);
    }
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> SegmentRun::save_progress(bool complete)
{
    co_return co_await storage::update_segment_progress(parts_.persistence, parts_.download_id, segment_.index,
                                                        segment_.downloaded, complete);
}

// Saves before it reports, and a failed save replaces Paused or Cancelled as the result.
boost::asio::awaitable<SegmentResult> SegmentRun::stopped()
{
    // Read once, so that the log line and the result agree even if the flag changes during the
    // save. Cancel wins when both flags are set.
    auto const cancelled = control_.cancel_flag.load();
    if (cancelled) {
        CV_LOG_INFO(SegmentWorkerLogTarget, "Segment {} cancelled", segment_.index);
    } else {
        CV_LOG_INFO(SegmentWorkerLogTarget, "Segment {} paused", segment_.index);
    }
    if (auto saved = co_await save_progress(false); !saved) {
        co_return saved.error();
    }
    co_return cancelled ? types::CoreError{types::CoreError::Cancelled{}}
                        : types::CoreError{types::CoreError::Paused{}};
}

// The sync must come before the save: a crash after a row marked complete but before the sync
// could lose bytes that a later run would not look for, since run returns at once for a complete
// segment. `received` only decides whether the completion is logged; it is false when the part was
// already full before any request.
boost::asio::awaitable<SegmentResult> SegmentRun::finish(bool received)
{
    if (wrote_) {
        auto sync = [this] { return file_->sync(); };
        auto synced = co_await runtime::blocking(*parts_.blocking, std::move(sync));
        if (!synced) {
            co_return synced.error();
        }
    }
    segment_.complete = true;
    if (auto saved = co_await save_progress(true); !saved) {
        co_return saved.error();
    }
    if (received) {
        CV_LOG_INFO(SegmentWorkerLogTarget, "Segment {} complete ({} bytes)", segment_.index, segment_.downloaded);
    }
    co_return SegmentDone{total_size_, segment_.downloaded, temp_path_};
}

boost::asio::awaitable<types::Result<void>> SegmentRun::write_chunk(std::span<std::byte const> chunk)
{
    // The position counts from the start of the part file, not of the download: segment 100-199
    // with 40 bytes present writes at 40, though its next byte is 140. The chunk still lies in the
    // client's buffer, so it must not be consumed until the write has ended.
    auto write = [this, position = segment_.downloaded, chunk] { return file_->write_at(position, chunk); };
    auto written = co_await runtime::blocking(*parts_.blocking, std::move(write));
    if (!written) {
        co_return written;
    }
    wrote_ = true;
    // Reached only after a successful write, so a failed chunk enters neither the saved progress
    // nor the byte counter.
    segment_.downloaded += chunk.size();
    control_.byte_counter.fetch_add(chunk.size(), std::memory_order_relaxed);
    auto const now = clock_.now();
    // A chunk inside the interval sends nothing, and finish sends no event either, so the last
    // bytes may never show up in a SegmentProgress.
    if (since(last_event_at_, now) >= ProgressEventInterval) {
        parts_.event_tx.send(types::event::SegmentProgress{parts_.download_id, segment_.index, segment_.downloaded});
        last_event_at_ = now;
    }
    co_return written;
}

boost::asio::awaitable<std::optional<SegmentResult>> SegmentRun::save_when_due()
{
    if (since(last_save_at_, clock_.now()) >= ProgressSaveInterval) {
        if (auto saved = co_await save_progress(false); !saved) {
            co_return saved.error();
        }
        // The clock is read again so that the time the save itself took does not count towards the
        // next interval.
        last_save_at_ = clock_.now();
    }
    co_return std::nullopt;
}

// Handles each chunk in a fixed order: peek, shorten, acquire, write, consume, save. Shortening
// comes before acquire so that the limiter is charged only for bytes meant to be stored.
boost::asio::awaitable<SegmentRun::Received> SegmentRun::receive(http::Response& response, UsableAnswer const& answer)
{
    for (;;) {
        // The chunk is written from the client's buffer where it lies; it keeps its room there until it is
        // written, so a slow disk holds the transfer back like a slow reader would.
        auto peeked = co_await peek_unless_stopped(response, control_);
        // peek_unless_stopped does not look at the flags when bytes are already buffered. Without
        // the second test a fast server and no rate limit could keep this loop running after a
        // pause.
        if (!peeked || control_.stopping()) {
            co_return Received{co_await stopped()};
        }
        if (!*peeked) {
            co_return Received{types::CoreError{types::CoreError::Network{peeked->error().message}}};
        }
        // A limited download takes no more than the limiter grants in one small step, so its bytes, events and
        // saves advance steadily instead of waiting for a whole chunk's worth of seconds.
        auto const most = std::min(MaxChunkBytes, limits_.steady_grant_bytes());
        auto chunk =
            peeked->value().first(static_cast<std::size_t>(std::min<std::uint64_t>(peeked->value().size(), most)));
        if (chunk.empty()) {
            co_return Received{};
        }
        auto excess = false;
        if (answer.last_byte) {
            // Nothing past the answer's last byte belongs to this segment.
            auto const room = *answer.last_byte + 1 - next_byte();
            if (chunk.size() > room) {
                if (answer.excess_means_change) {
                    co_return Received{ResourceChanged{static_cast<std::uint16_t>(response.status()),
                                                       "the body is longer than the recorded size", false}};
                }
                chunk = chunk.first(static_cast<std::size_t>(room));
                excess = true;
            }
        }
        if (chunk.empty()) {
            co_return Received{std::nullopt, true};
        }
        // A stop here leaves segment_.downloaded as it was, so a later run asks for the dropped
        // chunk again.
        if (!co_await acquire_unless_stopped(limits_, chunk.size(), control_)) {
            co_return Received{co_await stopped()};
        }
        auto written = co_await write_chunk(chunk);
        // The write reads these bytes, so they are given back only after it, and before the error
        // test so that a failed write returns them too.
        response.consume(chunk.size());
        if (!written) {
            co_return Received{written.error()};
        }
        if (auto failed = co_await save_when_due()) {
            co_return Received{std::move(*failed)};
        }
        if (excess) {
            co_return Received{std::nullopt, true};
        }
    }
}

// A repeated total returns early, so follow-up requests do not log it again. For an open-ended
// segment the new total also supplies the end that last_byte and the next Range header use.
void SegmentRun::learn_total(UsableAnswer const& answer)
{
    if (!answer.total || total_size_ == answer.total) {
        return;
    }
    total_size_ = answer.total;
    if (answer.total_source == TotalSource::ContentRange) {
        CV_LOG_INFO(SegmentWorkerLogTarget, "Got total size from Content-Range: {} bytes", *answer.total);
    } else {
        CV_LOG_INFO(SegmentWorkerLogTarget, "Got total size from Content-Length: {} bytes", *answer.total);
    }
}

boost::asio::awaitable<SegmentResult> SegmentRun::run()
{
    CV_LOG_INFO(SegmentWorkerLogTarget, "Starting segment {} for download {} (bytes {}-{})", segment_.index,
                parts_.download_id, segment_.start, segment_.end);
    if (segment_.complete) {
        CV_LOG_INFO(SegmentWorkerLogTarget, "Segment {} already complete", segment_.index);
        co_return SegmentDone{std::nullopt, segment_.downloaded, temp_path_};
    }
    if (auto opened = co_await open_part(); !opened) {
        co_return opened.error();
    }

    auto answered = false;
    for (;;) {
        // Tested before each request: a part that is already full costs none, and an answer that
        // covered less than asked leads to another round.
        if (all_bytes_present()) {
            co_return co_await finish(answered);
        }
        auto const offset = next_byte();
        auto const last = last_byte();
        auto request = http::Request{};
        request.url = parts_.url;
        // Segment 100-199 with 40 bytes present asks for bytes=140-199. An open-ended first
        // segment with no known total asks for bytes=500- after 500 bytes, and at offset 0 sends
        // no Range, which requests the whole file.
        if (last) {
            auto range = fmt::format("bytes={}-{}", offset, *last);
            if (!open_end()) {
                CV_LOG_DEBUG(SegmentWorkerLogTarget, "Segment {} requesting range: {}", segment_.index, range);
            }
            request.headers.emplace_back("Range", std::move(range));
        } else if (offset > 0) {
            request.headers.emplace_back("Range", fmt::format("bytes={}-", offset));
        }
        parts_.auth.apply(request);

        auto sent = co_await send_unless_stopped(parts_.client, std::move(request), control_);
        if (!sent) {
            co_return co_await stopped();
        }
        if (!*sent) {
            co_return types::CoreError{types::CoreError::Network{sent->error().message}};
        }
        auto& response = sent->value();
        auto const ask = SegmentAsk{segment_.index, segment_.start, offset, last, open_end(), parts_.download_size};
        auto checked = check_segment_answer(ask, response.status(), response.headers(), response.final_url());
        if (auto* changed = std::get_if<ResourceChanged>(&checked)) {
            co_return std::move(*changed);
        }
        if (auto* error = std::get_if<types::CoreError>(&checked)) {
            co_return std::move(*error);
        }
        auto const& answer = std::get<UsableAnswer>(checked);
        learn_total(answer);
        if (!answered) {
            answered = true;
            last_event_at_ = last_save_at_ = clock_.now();
        }
        // The body is left unread; the total has been taken over above, and the test at the top of
        // the loop decides whether to finish.
        if (answer.already_complete) {
            continue;
        }

        auto const before = segment_.downloaded;
        auto received = co_await receive(response, answer);
        if (received.result) {
            co_return std::move(*received.result);
        }
        auto const excess = received.excess;
        // With last byte 199 and next byte 150 the message reports 50 bytes missing. An excess
        // body cannot be short, so it skips this test.
        if (!excess && answer.last_byte && next_byte() <= *answer.last_byte) {
            co_return types::CoreError{types::CoreError::Network{fmt::format(
                "the body of segment {} ended {} bytes early", segment_.index, *answer.last_byte + 1 - next_byte())}};
        }
        // Catches an empty body that the test above let through. Without it the loop would send
        // the same request again and again, as the offset has not moved.
        if (!all_bytes_present() && last_byte() && segment_.downloaded == before) {
            co_return types::CoreError{types::CoreError::Network{
                fmt::format("the server sent no bytes of segment {} from byte {}", segment_.index, next_byte())}};
        }
        if (!last_byte() && !total_size_) {
            // Neither the segment nor the server names an end: the end of the body is the end of the file.
            co_return co_await finish(true);
        }
    }
}

} // namespace

// parts_ is declared before temp_path_ and so is filled first; the path is built from it because
// `parts` has been moved from by then.
SegmentWorker::SegmentWorker(SegmentWorkerParts parts)
    : parts_(std::move(parts))
    , temp_path_(part_file_path(parts_.scratch_dir, parts_.download_id, parts_.segment.index))
{
    parts_.scratch_dir.clear();
}

// Taking the worker by value keeps it in this coroutine's frame, and awaiting here keeps
// segment_run alive as well, so the references inside SegmentRun hold until the run ends.
boost::asio::awaitable<SegmentResult> SegmentWorker::run(SegmentWorker worker)
{
    auto segment_run = SegmentRun{worker.parts_, worker.temp_path_};
    co_return co_await segment_run.run();
}

} // namespace corvantile::engine
