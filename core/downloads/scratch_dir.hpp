#pragma once

#include "platform/free_space.hpp"
#include "types/settings.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvantile::core {

// The folder of the application-data folder that holds part files, and the one beside a destination.
inline constexpr char AppDataScratchFolder[] = "temp";
inline constexpr char DestinationScratchFolder[] = ".corvantile-downloader-cache";

// The scratch folder of a plain download that is starting. Modes "custom", "appdata" and "destination" name
// their folder; any other mode ("auto", "", "Custom") chooses the application-data folder unless the download's
// size is known and that volume has less free space than the size plus 1 GiB, when the destination's cache folder
// is chosen instead. A failed free-space query counts as enough room. Names a folder only: creates nothing.
[[nodiscard]] std::filesystem::path resolve_scratch_dir(types::TempStorageSettings const& temp_storage,
                                                        std::filesystem::path const& destination,
                                                        std::filesystem::path const& data_dir,
                                                        std::optional<std::uint64_t> size,
                                                        platform::FreeSpaceQuery const& free_space);

} // namespace corvantile::core
