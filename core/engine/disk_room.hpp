#pragma once

#include "platform/free_space.hpp"
#include "types/core_error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvantile::engine {

// What a plain download still has to write before it is complete: the bytes its part files lack, in the scratch
// folder, and the whole file that the merge writes beside the target (it copies every part into a new file and
// deletes the parts only afterwards, so both are on disk at its end).
struct RoomNeeded
{
    std::filesystem::path scratch_dir;
    std::filesystem::path destination;
    std::uint64_t missing_part_bytes = 0;
    std::uint64_t file_bytes = 0;
};

// Whether the disks have that room. When the scratch folder and the destination lie on one file system their
// needs are added; otherwise each is measured on its own. A folder not yet made is measured on its nearest
// existing parent. Returns none when there is room or a volume cannot be queried; otherwise the error of the
// first volume short of room: Io "Not enough space: {needed} bytes needed, {free} bytes free" with the code
// ENOSPC. Blocks.
[[nodiscard]] std::optional<types::CoreError> check_room(RoomNeeded const& needed,
                                                         platform::FreeSpaceQuery const& free_space);

// A failure to write for want of room: ENOSPC, EDQUOT for a user over quota, or the database's "database or disk
// is full" (a segment's progress save may meet the full disk first).
[[nodiscard]] bool is_out_of_room(types::CoreError const& error);

} // namespace corvantile::engine
