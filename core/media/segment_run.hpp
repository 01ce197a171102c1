#pragma once

#include "core/media/segment_folder.hpp"
#include "core/media/segment_pipeline.hpp"
#include "core/runtime/semaphore.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvantile::media {

// The state one run of the segment pipeline shares with its segment tasks (segment_pipeline.hpp).
//
// Thread safety: the counters and the flag are atomics; the folder's complete() runs under the job's gate; the
// rest is set before the first task starts and only read afterwards.
struct SegmentRun
{
    SegmentRun(SegmentPipelineParts run_parts, SegmentFolder segment_folder)
        : parts(std::move(run_parts))
        , folder(std::move(segment_folder))
        , started_at(parts.clock->now())
    {}

    SegmentPipelineParts parts;
    SegmentFolder folder;
    runtime::Clock::MonotonicTime started_at;
    std::atomic<std::uint64_t> bytes_done{0};    // bytes of every segment file counted so far
    std::atomic<std::uint64_t> segments_done{0}; // segment files counted so far
    std::atomic<bool> segment_failed{false};     // a segment gave up, or the join failed: hand out no more
    // Told of every segment file completed in this run (its index and byte count), from the task that fetched it.
    std::function<void(std::size_t, std::uint64_t)> segment_completed;
    runtime::Semaphore permits{SegmentParallelism};

    [[nodiscard]] std::size_t segment_count() const noexcept { return parts.segment_urls.size(); }
};

// stream_fetch_segment: one segment into its file, with up to SegmentAttempts tries. Gives none when the segment is
// done, stopped_by_user() when the job's stop ended it, or Unknown with the last try's text. `permit` is held
// until the task ends.
[[nodiscard]] boost::asio::awaitable<std::optional<types::CoreError>>
stream_fetch_segment(std::shared_ptr<SegmentRun> run, std::size_t index, runtime::SemaphorePermit permit);

} // namespace corvantile::media
