#include "core/media/segment_pipeline.hpp"

#include "core/engine/merge.hpp"
#include "core/engine/stoppable.hpp"
#include "core/log/log.hpp"
#include "core/media/segment_run.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/join_set.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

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
        tasks.spawn(hls_fetch_segment(run, index, std::move(*permit)));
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

// The 0-based index of the first segment whose file is missing, or none.
std::optional<std::size_t> first_missing(SegmentRun const& run)
{
    for (auto index = std::size_t{0}; index < run.segment_count(); ++index) {
        auto error = std::error_code{};
        if (!std::filesystem::exists(run.folder.segment_path(index), error)) {
            return index;
        }
    }
    return std::nullopt;
}

// Joins the segment files in order into the output, which appears whole or not at all, then removes the folder.
asio::awaitable<types::Result<std::uint64_t>> join(SegmentRun& run)
{
    auto& pool = *run.parts.blocking;
    auto const& stop = *run.parts.stop;
    auto parts = std::vector<engine::MergePart>{};
    auto total = std::uint64_t{0};
    for (auto index = std::size_t{0}; index < run.segment_count(); ++index) {
        auto const bytes = run.folder.done_bytes(index);
        total += bytes.value_or(0);
        parts.push_back(engine::MergePart{static_cast<std::uint32_t>(index), run.folder.segment_path(index), bytes});
    }
    auto target = co_await runtime::blocking(pool, [&parts, &run] {
        return engine::MergeTarget::prepare(std::move(parts), run.parts.output, std::nullopt);
    });
    if (!target) {
        co_return target.error();
    }
    for (auto position = std::size_t{0}; position < target->part_count(); ++position) {
        if (stop.stopped()) {
            co_return stopped_by_user(); // the unplaced file goes with the target
        }
        if (auto copied = co_await runtime::blocking(pool, [&] { return target->copy_part(position); }); !copied) {
            co_return copied.error();
        }
    }
    auto placed = std::optional<types::Result<void>>{};
    co_await runtime::blocking(pool, [&] {
        run.parts.stop->unless_stopped([&] {
            placed = target->place();
            if (*placed) {
                auto ignored = std::error_code{};
                std::filesystem::remove_all(run.folder.path(), ignored);
            }
        });
    });
    if (!placed) {
        co_return stopped_by_user();
    }
    if (!*placed) {
        co_return placed->error();
    }
    co_return total;
}

} // namespace

types::CoreError stopped_by_user()
{
    return types::CoreError{types::CoreError::InvalidOperation{"Download cancelled/paused by user"}};
}

asio::awaitable<types::Result<std::uint64_t>> hls_download_segments(SegmentPipelineParts parts)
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

    auto tasks = runtime::JoinSet<std::optional<types::CoreError>>{co_await asio::this_coro::executor};
    co_await hand_out(run, tasks);
    auto const first_error = co_await collect(tasks, *run->parts.stop);
    if (run->parts.stop->stopped()) {
        co_return stopped_by_user();
    }
    if (first_error) {
        co_return *first_error;
    }
    auto const missing = co_await runtime::blocking(pool, [&run] { return first_missing(*run); });
    if (missing) {
        co_await runtime::blocking(pool, [&run] {
            auto ignored = std::error_code{};
            std::filesystem::remove_all(run->folder.path(), ignored);
        });
        co_return types::CoreError{
            types::CoreError::InvalidOperation{fmt::format("Missing segment {} after download", *missing + 1)}};
    }
    CV_LOG_INFO(StreamingLogTarget, "[HLS] All {} segments downloaded, merging...", count);
    auto joined = co_await join(*run);
    if (joined) {
        auto const elapsed = std::chrono::duration<double>(run->parts.clock->now() - run->started_at).count();
        CV_LOG_INFO(StreamingLogTarget, "[HLS] Merge complete: {} bytes, {:.1f}s elapsed", *joined, elapsed);
    }
    co_return joined;
}

} // namespace corvantile::media
