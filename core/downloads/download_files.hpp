#pragma once

// The files a deleted download leaves: its finished file, its part files and scratch folders, a streaming
// download's segment folder.

#include "types/download.hpp"

#include <filesystem>
#include <set>
#include <vector>

namespace corvantile::core {

// Removes a completed download's file ("Deleted file: {}"), logging why when it cannot ("Failed to delete file
// {}: {}", "File not found for deletion: {}"). Blocks.
void remove_finished_file(std::filesystem::path const& path);

// Removes the download's part files from each folder in `folders`, then each folder that is empty afterwards.
// Failures are ignored: what stays is only disk space. Blocks.
void remove_part_files(types::Download const& download, std::vector<std::filesystem::path> const& folders);

// Removes, from each folder in `folders`, every part file ("{id}_segment_{index}.part") whose id is one of `ids`,
// whatever segments their records name, then each folder that this emptied. Nothing else is touched. Used for
// completed and deleted downloads: a kill between a merge's rename and the removal of its parts leaves them
// behind a download that will never read them again. Blocks.
void remove_part_files_of(std::vector<std::filesystem::path> const& folders, std::set<types::Uuid> const& ids);

// Removes a streaming download's segment folder with everything in it. Failures are ignored. Blocks.
void remove_segment_folder(types::Download const& download);

} // namespace corvantile::core
