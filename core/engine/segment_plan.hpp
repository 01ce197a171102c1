#pragma once

#include "types/download.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvantile::engine {

// The segment plan of a download that has none yet.
//
// MODEL
//   A file is split into byte ranges only when the server serves ranges, its size is known and above
//   SplitThresholdBytes, and more than one segment is wanted. Otherwise it is one segment from byte 0: up to the
//   last byte when the size is known and not 0, open-ended (Segment::OpenEnd) when it is unknown or 0, so that
//   the end of the body decides. The count is clamped to MaxSegments and to the size in bytes, so no segment is
//   ever empty and no two overlap. Pure functions.

// Files of at most this size are fetched as one segment.
static auto constexpr SplitThresholdBytes = std::uint64_t{1024 * 1024};
// More connections than this to one server only add overhead (and many servers refuse them).
static auto constexpr MaxSegments = std::uint32_t{64};

// `count` contiguous segments in index order, the last taking the remainder of size / count; one segment for a
// size below SplitThresholdBytes (0 to size - 1, or 0 to 0 when the size is 0). The count is clamped first.
[[nodiscard]] std::vector<types::Segment> split_segments(std::optional<std::uint64_t> size, std::uint32_t count);

// The plan of a download: split_segments when the split rule above holds, else the single segment.
[[nodiscard]] std::vector<types::Segment>
plan_segments(bool ranges_supported, std::optional<std::uint64_t> size, std::uint32_t segment_count);

// Whether plan_segments splits for these inputs.
[[nodiscard]] bool plan_splits(bool ranges_supported, std::optional<std::uint64_t> size, std::uint32_t segment_count);

} // namespace corvantile::engine
