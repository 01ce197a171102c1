#include "core/media/segment_pipeline.hpp"

#include "core/engine/merge.hpp"
#include "core/engine/stoppable.hpp"
#include "core/log/log.hpp"
#include "core/media/live_remux.hpp"
#include "core/media/segment_run.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/join_set.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>

#include <limits>
#include <system_error>
#include <variant>

namespace corvantile::media {

namespace asio = boost::asio;

namespace {

using namespace asio::experimental::awaitable_operators;

// A permit, or none when the job was stopped while waiting for one.
asio::awaitable<std::optional<runtime::SemaphorePermit>> acquire_unless_stopped(runtime::Semaphore& permits,
                                                                                JobStop const& stop)
{
    if (stop.stopped()) {
        co_return std::nullopt;
    }
    auto outcome = co_await (permits.acquire() || engine::wait_for_stop(stop.control()));
    if (outcome.index() != 0) {
        co_return std::nullopt;
    }
    co_return std::move(std::get<0>(outcome));
}

// The segments handed out one by one, never more than SegmentParallelism at once. False when a stop ended it.
asio::awaitable<bool> hand_out(std::shared_ptr<SegmentRun> const& run,
                               runtime::JoinSet<std::optional<types::CoreError>>& tasks)
{
    auto const& stop = *run->parts.stop;
    for (auto index = std::size_t{0}; index < run->segment_count(); ++index) {
        if (run->folder.done_bytes(index)) {
            continue;
        }
        if (run->segment_failed.load()) {
            break;
        }
        auto permit = co_await acquire_unless_stopped(run->permits, stop);
        if (!permit) {
            CV_LOG_INFO(StreamingLogTarget, "[HLS] Cancel detected before segment {}, aborting remaining", index + 1);
            tasks.abort_all();
            co_return false;
        }
        tasks.spawn(stream_fetch_segment(run, index, std::move(*permit)));
    }
    co_return true;
}

// Every task's end, in the order they finish; the first error, if any.
asio::awaitable<std::optional<types::CoreError>> collect(runtime::JoinSet<std::optional<types::CoreError>>& tasks,
                                                         JobStop const& stop)
{
    auto first_error = std::optional<types::CoreError>{};
    while (auto ended = co_await tasks.join_next()) {
        if (*ended && !**ended) {
            continue;
        }
        if (stop.stopped()) {
            continue; // tasks that a stop ended report nothing
        }
        if (*ended) {
            CV_LOG_ERROR(StreamingLogTarget, "[HLS] Segment failed: {}", ***ended);
            if (!first_error) {
                first_error = ***ended;
            }
            continue;
        }
        CV_LOG_ERROR(StreamingLogTarget, "[HLS] Task panicked: {}", ended->error().text());
        if (!first_error) {
            first_error = types::CoreError{types::CoreError::Unknown{"Task panicked: " + ended->error().text()}};
        }
    }
    co_return first_error;
}

// What the fetching tells the join: a segment's file is complete (its index and byte count), and at last that
// every task has ended (FetchingEnded).
using CompletedChannel =
    asio::experimental::concurrent_channel<void(boost::system::error_code, std::size_t, std::uint64_t)>;
auto constexpr FetchingEnded = std::numeric_limits<std::size_t>::max();

// Every segment fetched; the first error, if any. Tells `completed` once every task has ended.
asio::awaitable<std::optional<types::CoreError>> fetch_all(std::shared_ptr<SegmentRun> run, CompletedChannel& completed)
{
    auto tasks = runtime::JoinSet<std::optional<types::CoreError>>{co_await asio::this_coro::executor};
    co_await hand_out(run, tasks);
    auto first_error = co_await collect(tasks, *run->parts.stop);
    completed.try_send(boost::system::error_code{}, FetchingEnded, std::uint64_t{0});
    if (!first_error && !run->parts.stop->stopped()) {
        CV_LOG_INFO(StreamingLogTarget, "[HLS] All {} segments downloaded, merging...", run->segment_count());
    }
    co_return first_error;
}

// How the join ended short of a joined file.
struct JoinFailed
{
    types::CoreError error;
};
struct SegmentMissing
{
    std::size_t index;
};
// The join stopped before the segment at `index`: the job was stopped, or the fetching ended short of it.
struct JoinStopped
{
    std::size_t index;
};
using JoinOutcome = std::variant<std::uint64_t, JoinFailed, SegmentMissing, JoinStopped>;

// The segment files joined in order into the output as they become complete, each also fed to the live
// converter while it takes them. The output appears whole or not at all; then the folder is removed.
asio::awaitable<JoinOutcome> join_in_order(SegmentRun& run, CompletedChannel& completed)
{
    auto& pool = *run.parts.blocking;
    auto const& stop = *run.parts.stop;
    auto* const live = run.parts.live;
    auto sizes = std::vector<std::optional<std::uint64_t>>(run.segment_count());
    for (auto index = std::size_t{0}; index < sizes.size(); ++index) {
        sizes[index] = run.folder.done_bytes(index);
    }
    auto target = co_await runtime::blocking(pool, [&run] {
        return engine::MergeTarget::prepare_appending(run.folder.path() / SegmentFolder::JoinedStreamName,
                                                      run.folder.path());
    });
    if (!target) {
        co_return JoinFailed{target.error()};
    }
    auto total = std::uint64_t{0};
    for (auto index = std::size_t{0}; index < sizes.size(); ++index) {
        while (!sizes[index]) {
            auto const [error, done, bytes] = co_await completed.async_receive(asio::as_tuple(asio::use_awaitable));
            if (error || done == FetchingEnded) {
                co_return JoinStopped{index}; // the fetching ended short of this segment: its outcome says why
            }
            sizes[done] = bytes;
        }
        if (stop.stopped()) {
            co_return JoinStopped{index}; // the unplaced file goes with the target
        }
        auto const path = run.folder.segment_path(index);
        auto appended = co_await runtime::blocking(pool, [&]() -> std::optional<types::Result<void>> {
            auto error = std::error_code{};
            if (!std::filesystem::exists(path, error)) {
                return std::nullopt;
            }
            return target->append_part(engine::MergePart{static_cast<std::uint32_t>(index), path, sizes[index]});
        });
        if (!appended || !*appended) {
            run.segment_failed.store(true); // nothing more is worth fetching
        }
        if (!appended) {
            co_return SegmentMissing{index};
        }
        if (!*appended) {
            co_return JoinFailed{appended->error()};
        }
        total += *sizes[index];
        if (live != nullptr && live->fed()) {
            co_await live->feed(path);
        }
    }
    // The flush can take a while on a disk: not under the job's gate, which a pause waits for.
    if (auto synced = co_await runtime::blocking(pool, [&] { return target->sync(); }); !synced) {
        co_return JoinFailed{synced.error()};
    }
    auto placed = std::optional<types::Result<void>>{};
    co_await runtime::blocking(pool, [&] { run.parts.stop->unless_stopped([&] { placed = target->place(); }); });
    if (!placed) {
        co_return JoinStopped{sizes.size()};
    }
    if (!*placed) {
        co_return JoinFailed{placed->error()};
    }
    co_return total;
}

} // namespace

types::CoreError stopped_by_user()
{
    return types::CoreError{types::CoreError::InvalidOperation{"Download cancelled/paused by user"}};
}

asio::awaitable<types::Result<std::uint64_t>> stream_download_segments(SegmentPipelineParts parts)
{
    auto& pool = *parts.blocking;
    auto const count = parts.segment_urls.size();
    CV_LOG_INFO(StreamingLogTarget, "[HLS] Starting segment download: {} segments, {} parallel, to {}", count,
                SegmentParallelism, parts.output.string());
    auto folder = co_await runtime::blocking(pool, [&parts, count] {
        return SegmentFolder::open(SegmentFolder::folder_for(parts.output, parts.id), parts.variant_key, count);
    });
    if (!folder) {
        co_return folder.error();
    }
    auto const run = std::make_shared<SegmentRun>(std::move(parts), std::move(*folder));
    for (auto index = std::size_t{0}; index < count; ++index) {
        if (auto const bytes = run->folder.done_bytes(index)) {
            run->bytes_done += *bytes;
            ++run->segments_done;
        }
    }
    if (run->parts.live != nullptr) {
        co_await run->parts.live->start(run->folder.path());
    }
    auto completed = CompletedChannel{co_await asio::this_coro::executor, count + 1};
    run->segment_completed = [&completed](std::size_t index, std::uint64_t bytes) {
        completed.try_send(boost::system::error_code{}, index, bytes);
    };

    auto const [first_error, joined] = co_await (fetch_all(run, completed) && join_in_order(*run, completed));
    if (run->parts.stop->stopped()) {
        co_return stopped_by_user();
    }
    if (first_error) {
        co_return *first_error;
    }
    if (auto const* missing = std::get_if<SegmentMissing>(&joined)) {
        co_await runtime::blocking(pool, [&run] {
            auto ignored = std::error_code{};
            std::filesystem::remove_all(run->folder.path(), ignored);
        });
        co_return types::CoreError{
            types::CoreError::InvalidOperation{fmt::format("Missing segment {} after download", missing->index + 1)}};
    }
    if (auto const* failed = std::get_if<JoinFailed>(&joined)) {
        co_return failed->error;
    }
    if (auto const* cut = std::get_if<JoinStopped>(&joined)) {
        // Not stopped and no segment failed: a segment that never arrived. Its folder may hold the others.
        co_return types::CoreError{
            types::CoreError::InvalidOperation{fmt::format("Missing segment {} after download", cut->index + 1)}};
    }
    auto const total = std::get<std::uint64_t>(joined);
    auto const elapsed = std::chrono::duration<double>(run->parts.clock->now() - run->started_at).count();
    CV_LOG_INFO(StreamingLogTarget, "[HLS] Merge complete: {} bytes, {:.1f}s elapsed", total, elapsed);
    co_return total;
}

} // namespace corvantile::media
