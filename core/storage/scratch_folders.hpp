#pragma once

#include "types/settings.hpp"

#include <filesystem>
#include <vector>

namespace corvantile::storage {

// The folders that may hold a download's part files, whatever the temporary-storage setting was when the
// download started: the destination folder's ".corvantile-downloader-cache", the data folder's "temp", and the
// custom folder when one is set (even when another mode is chosen now). An entry equal to the one right before
// it is dropped (paths compare by components); equal entries that are not neighbours both stay. Computes paths
// only: touches no file.
[[nodiscard]] std::vector<std::filesystem::path> temp_dir_candidates(types::TempStorageSettings const& settings,
                                                                     std::filesystem::path const& destination_dir,
                                                                     std::filesystem::path const& app_data_dir);

} // namespace corvantile::storage
