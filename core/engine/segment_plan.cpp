/*
 * Turns a file size and a wanted number of connections into byte ranges, by integer arithmetic
 * alone. plan_segments asks plan_splits first and calls split_segments only on a yes; both clamp
 * through clamped_count, so the test and the split agree on the number of parts.
 */
#include "core/engine/segment_plan.hpp"

#include <algorithm>

namespace corvantile::engine {

namespace {

std::uint32_t clamped_count(std::uint64_t size, std::uint32_t count) noexcept
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>({count, MaxSegments, size}));
}

} // namespace

std::vector<types::Segment> split_segments(std::optional<std::uint64_t> size, std::uint32_t count)
{
    auto const bytes = size.value_or(0);
    auto const parts = clamped_count(bytes, count);
    if (bytes < SplitThresholdBytes || parts < 2) {
        // The end is inclusive, and 0 bytes is kept apart because 0 - 1 would wrap round.
        return {types::Segment{0, 0, bytes == 0 ? 0 : bytes - 1, 0, false}};
    }
    // Rounded down, so the last segment takes the rest: 1048579 bytes in 2 parts give a chunk of
    // 524289 and the segments 0-524288 and 524289-1048578.
    auto const chunk = bytes / parts;
    auto segments = std::vector<types::Segment>{};
    segments.reserve(parts);
    for (auto i = std::uint32_t{0}; i < parts; ++i) {
        auto const start = i * chunk;
        auto const end = i + 1 == parts ? bytes - 1 : (i + 1) * chunk - 1;
        segments.push_back(types::Segment{i, start, end, 0, false});
    }
    return segments;
}

bool plan_splits(bool ranges_supported, std::optional<std::uint64_t> size, std::uint32_t segment_count)
{
    return ranges_supported && size && *size > SplitThresholdBytes && clamped_count(*size, segment_count) >= 2;
}

std::vector<types::Segment>
plan_segments(bool ranges_supported, std::optional<std::uint64_t> size, std::uint32_t segment_count)
{
    if (plan_splits(ranges_supported, size, segment_count)) {
        return split_segments(size, segment_count);
    }
    auto const end = size && *size > 0 ? *size - 1 : types::Segment::OpenEnd;
    return {types::Segment{0, 0, end, 0, false}};
}

} // namespace corvantile::engine
