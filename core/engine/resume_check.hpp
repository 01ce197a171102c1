#pragma once

#include "types/download.hpp"
#include "types/uuid.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace corvantile::engine {

// Resuming a download from the part files an earlier run left.
//
// WHERE THE PARTS ARE
//   The scratch folder is chosen when a download starts, from the temporary-storage setting and the free space
//   of that moment; both may have changed since the parts were written. A download with recorded segments
//   therefore keeps the first folder, of the newly chosen one and then the candidates in order, that holds any
//   of its part files; only when none does is the newly chosen folder used.
//
// WHAT THE PARTS HOLD
//   A segment marked complete whose part does not hold its whole length (deleted, shortened, or a different
//   length than an open end recorded) is not complete any more: its worker fetches what is missing. The bytes on
//   disk are the parts' lengths, each counted at most up to its segment's length.
//
// Both functions block on the file system: run them on the blocking pool.

[[nodiscard]] std::filesystem::path find_scratch_dir(types::Uuid const& download_id,
                                                     std::vector<types::Segment> const& segments,
                                                     std::filesystem::path const& chosen,
                                                     std::vector<std::filesystem::path> const& candidates);

// Marks incomplete the complete segments whose part is missing or does not hold the segment; returns the bytes
// of the download on disk.
[[nodiscard]] std::uint64_t reconcile_segments(std::filesystem::path const& scratch_dir,
                                               types::Uuid const& download_id,
                                               std::vector<types::Segment>& segments);

} // namespace corvantile::engine
