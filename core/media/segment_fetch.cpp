/*
 * Fetches one segment of a streaming download over HTTP into its ".part" file, retrying on
 * failure, and reports it once its file is complete. stream_fetch_segment runs the attempts:
 * fetch_once makes one request and returns how it ended as a variant, which decides between
 * completing the file, retrying at once, retrying after a delay and giving up. Segment tasks share
 * the SegmentRun, whose counters are atomic and whose folder is changed only under the job's stop
 * gate. A completed segment is renamed and entered in the ledger first, then announced, and last
 * passed to the join, which opens it by its complete name. File work goes to the blocking pool, so
 * that no coroutine holds up its thread on the disk.
 */
#include "core/engine/part_file.hpp"
#include "core/engine/stoppable.hpp"
#include "core/log/log.hpp"
#include "core/media/segment_run.hpp"
#include "core/runtime/blocking_pool.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <span>
#include <variant>

namespace corvantile::media {

namespace {

// How one try ended.
struct Fetched
{
    // The body's length as written; complete() puts it in the ledger, where a later run compares
    // it with the file's size.
    std::uint64_t bytes = 0;
};
struct Stopped
{};
struct FetchFailed // retried after the delay
{
    std::string text;
};
struct WriteFailed // retried at once
{
    std::string text;
};
using Attempt = std::variant<Fetched, Stopped, FetchFailed, WriteFailed>;

// "500ms", "1s": the delay as the retry warning writes it.
std::string delay_text(std::chrono::milliseconds delay)
{
    // Whole seconds are shortened: 2000 ms gives "2s", 1500 ms gives "1500ms".
    return delay.count() % 1000 == 0 ? fmt::format("{}s", delay.count() / 1000) : fmt::format("{}ms", delay.count());
}

// Converting a double outside the target's range is undefined behaviour, so both ends are cut off
// before the cast.
std::uint64_t saturating_u64(double value) noexcept
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0)) {
        return 0;
    }
    // The maximum is rounded up to 2^64 as a double, so ">=" catches every value that does not
    // fit.
    if (value >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

// The progress after a segment: `downloaded` bytes in `done` of `count` segments, `elapsed` seconds since the run
// began. The total is the average segment so far times the number of segments.
types::event::DownloadProgress
segment_progress(types::Uuid id, std::uint64_t downloaded, std::uint64_t done, std::size_t count, double elapsed)
{
    // The floor of 0.01 s keeps a segment that finishes at once from dividing by zero.
    auto const speed = saturating_u64(static_cast<double>(downloaded) / std::max(elapsed, 0.01));
    // `done` must be at least 1; announce() counts the segment before it calls. The average is a
    // whole number: 1000 bytes in 3 of 10 segments give 333 * 10 = 3330.
    auto const total = downloaded / done * count;
    // Rounding can put the total below what has arrived (1000 bytes in 3 of 3 segments give 999);
    // the unsigned difference would then wrap around.
    auto const left = total > downloaded ? total - downloaded : 0;
    return types::event::DownloadProgress{id, downloaded, total, speed,
                                          speed > 0 ? std::optional{left / speed} : std::nullopt};
}

// One GET of the segment streamed into its ".part" file.
boost::asio::awaitable<Attempt> fetch_once(SegmentRun& run, std::size_t index)
{
    auto const& parts = run.parts;
    auto const& control = parts.stop->control();
    auto request = http::Request{.url = parts.segment_urls[index]};
    parts.auth.apply(request);
    if (parts.referrer) {
        request.headers.emplace_back("Referer", *parts.referrer);
    }
    // Two layers: an empty result means the job was stopped, an error inside it that the request
    // failed.
    auto sent = co_await engine::send_unless_stopped(parts.client, std::move(request), control);
    if (!sent) {
        co_return Stopped{};
    }
    if (!*sent) {
        co_return FetchFailed{fmt::format("network error: {}", sent->error().message)};
    }
    auto& response = **sent;
    if (response.status() < 200 || response.status() > 299) {
        co_return FetchFailed{
            fmt::format("HTTP {} for segment {}/{}", response.status(), index + 1, run.segment_count())};
    }
    auto const part_path = run.folder.part_path(index);
    auto file = co_await runtime::blocking(*parts.blocking, [&part_path]() -> types::Result<engine::PartFile> {
        auto opened = engine::PartFile::open(part_path);
        if (opened) {
            // An earlier attempt may have left a longer body here. Writing starts again at offset
            // 0, so without the cut its tail would stay behind the new bytes.
            if (auto emptied = opened->truncate(0); !emptied) {
                return emptied.error();
            }
        }
        return opened;
    });
    if (!file) {
        co_return WriteFailed{fmt::format("write error: {}", types::to_string(file.error()))};
    }
    // Both the offset of the next write and, at the end, the segment's size.
    auto written = std::uint64_t{0};
    auto const limits = engine::RateLimits{.global = parts.global_limiter};
    for (;;) {
        // Written from the client's buffer where it lies, which keeps its room until then. A limited fetch takes
        // one steady grant at a time and is charged before it counts.
        auto peeked = co_await engine::peek_unless_stopped(response, control);
        if (!peeked) {
            co_return Stopped{};
        }
        if (!*peeked) {
            co_return FetchFailed{fmt::format("body error: {}", peeked->error().message)};
        }
        auto const most = std::min<std::uint64_t>(engine::MaxChunkBytes, limits.steady_grant_bytes());
        auto const chunk =
            peeked->value().first(static_cast<std::size_t>(std::min<std::uint64_t>(peeked->value().size(), most)));
        // An empty view marks the end of the body.
        if (chunk.empty()) {
            co_return Fetched{written};
        }
        if (!co_await engine::acquire_unless_stopped(limits, chunk.size(), control)) {
            co_return Stopped{};
        }
        auto stored = co_await runtime::blocking(*parts.blocking,
                                                 [&file, written, chunk] { return file->write_at(written, chunk); });
        response.consume(chunk.size());
        if (!stored) {
            co_return WriteFailed{fmt::format("write error: {}", types::to_string(stored.error()))};
        }
        written += chunk.size();
    }
}

// The segment is complete on disk: counted, announced and logged unless the job has stopped.
void announce(SegmentRun& run, std::size_t index, std::uint64_t bytes)
{
    // fetch_add returns the value before the addition, so adding `bytes` again gives the sum
    // including this segment, whatever other tasks add meanwhile.
    auto const downloaded = run.bytes_done.fetch_add(bytes) + bytes;
    auto const done = run.segments_done.fetch_add(1) + 1;
    auto const elapsed = std::chrono::duration<double>(run.parts.clock->now() - run.started_at).count();
    auto const progress = segment_progress(run.parts.id, downloaded, done, run.segment_count(), elapsed);
    // Sent through the stop's gate, so that a job already stopped reports no further progress.
    run.parts.stop->unless_stopped([&] { run.parts.event_tx.send(progress); });
    auto const number = index + 1;
    // Of 120 segments, numbers 1, 2, 3, 50, 100 and 120 are logged.
    if (index < 3 || number % 50 == 0 || number == run.segment_count()) {
        CV_LOG_INFO(StreamingLogTarget, "[HLS] Segment {}/{} done ({} bytes, {:.1f} MB/s)", number, run.segment_count(),
                    bytes, static_cast<double>(progress.speed) / 1048576.0);
    }
}

} // namespace

// Returns none on success, else the error. The task holds its own share of the run, and its permit
// for as long as it works, which is what bounds the number of parallel fetches.
boost::asio::awaitable<std::optional<types::CoreError>>
stream_fetch_segment(std::shared_ptr<SegmentRun> run, std::size_t index, runtime::SemaphorePermit permit)
{
    auto const& parts = run->parts;
    auto last_error = std::string{};
    for (auto attempt = 0; attempt < SegmentAttempts; ++attempt) {
        auto outcome = co_await fetch_once(*run, index);
        if (auto const* fetched = std::get_if<Fetched>(&outcome)) {
            // Stays empty when the gate refuses the call because of a stop, which tells a stop
            // apart from a failed rename or ledger write.
            auto completed = std::optional<types::Result<void>>{};
            auto const bytes = fetched->bytes;
            co_await runtime::blocking(*parts.blocking, [&] {
                // The gate also serialises the tasks, as complete() changes state they share.
                parts.stop->unless_stopped([&] { completed = run->folder.complete(index, bytes); });
            });
            if (!completed) {
                co_return stopped_by_user();
            }
            if (*completed) {
                announce(*run, index, bytes);
                run->segment_completed(index, bytes);
                co_return std::nullopt;
            }
            last_error = fmt::format("write error: {}", types::to_string(completed->error()));
            // This uses up an attempt, and the next one fetches the whole segment again.
            continue;
        }
        if (std::holds_alternative<Stopped>(outcome)) {
            co_return stopped_by_user();
        }
        if (auto* failed = std::get_if<WriteFailed>(&outcome)) {
            last_error = std::move(failed->text);
            continue;
        }
        last_error = std::move(std::get<FetchFailed>(outcome).text);
        // No wait and no retry warning after the last attempt.
        if (attempt + 1 == SegmentAttempts) {
            break;
        }
        // Doubles with each attempt: the first delay times 1, then 2, then 4.
        auto const delay = FirstRetryDelay * (1 << attempt);
        CV_LOG_WARN(StreamingLogTarget, "[HLS] Segment {}/{} attempt {} failed, retrying in {}", index + 1,
                    run->segment_count(), attempt + 1, delay_text(delay));
        if (!co_await engine::sleep_unless_stopped(*parts.clock, delay, parts.stop->control())) {
            co_return stopped_by_user();
        }
    }
    // The flag is set before the permit goes back. A hand_out waiting for this permit still starts
    // the segment it was waiting for, then finds the flag and starts no more.
    run->segment_failed.store(true);
    permit.release();
    co_return types::CoreError{types::CoreError::Unknown{std::move(last_error)}};
}

} // namespace corvantile::media
