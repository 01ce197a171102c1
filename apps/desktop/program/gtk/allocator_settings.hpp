#pragma once

// How the C library's allocator treats large blocks in this program.
//
// WHY
//   glibc serves a block of at least its mmap threshold with a mapping of its own, returned when the block is
//   freed; but once such a block is freed it raises the threshold to that block's size (up to 32 MiB) and the trim
//   threshold to twice that. A page that imports a few megabytes, or posts a message as large, therefore makes
//   every later copy of that size come from the arena of whichever worker thread parses it, and each arena keeps
//   up to the raised trim threshold of free memory at its top, which malloc_trim does not give back for a thread's
//   arena: seven workers held about 20 MiB each after twenty refused imports of 5 MiB. Fixed thresholds keep
//   large blocks in their own mappings and trim the arenas' tops as they shrink.

#include <cstddef>

namespace corvantile::desktop::gtk {

// Blocks this large get a mapping of their own. Ordinary calls stay far below it; a transfer's body ring (2 MiB)
// and a merge's copy buffer (1 MiB) are made once per transfer or merge, so a mapping each costs nothing per read.
inline auto constexpr OwnMappingBytes = std::size_t{1} << 20;
// Free memory an arena may keep at its top.
inline auto constexpr KeptAtTopBytes = std::size_t{2} << 20;

// Sets both thresholds; call before the program starts its threads.
void fix_allocator_thresholds();

} // namespace corvantile::desktop::gtk
