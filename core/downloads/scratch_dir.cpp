/*
 * Goes through the named modes first and then the automatic choice, where anything unknown (no
 * size, no query, no answer) settles on the application-data folder.
 */
#include "core/downloads/scratch_dir.hpp"

#include <limits>

namespace corvantile::core {

namespace {

auto constexpr FreeSpaceMarginBytes = std::uint64_t{1} << 30U;

} // namespace

std::filesystem::path resolve_scratch_dir(types::TempStorageSettings const& temp_storage,
                                          std::filesystem::path const& destination,
                                          std::filesystem::path const& data_dir,
                                          std::optional<std::uint64_t> size,
                                          platform::FreeSpaceQuery const& free_space)
{
    auto app_data_scratch = data_dir / AppDataScratchFolder;
    auto destination_scratch = destination / DestinationScratchFolder;

    if (temp_storage.mode == "custom") {
        auto const& custom = temp_storage.custom_path;
        // A custom mode whose path is absent or empty falls back to the application-data folder.
        return custom && !custom->empty() ? *custom : app_data_scratch;
    }
    if (temp_storage.mode == "appdata") {
        return app_data_scratch;
    }
    if (temp_storage.mode == "destination") {
        return destination_scratch;
    }
    if (!size) {
        return app_data_scratch;
    }
    // An unset query must not be called, so it counts as one that gave no answer.
    auto const available = free_space ? free_space(data_dir) : std::nullopt;
    if (!available) {
        return app_data_scratch;
    }
    // Capped because a size within 1 GiB of the 64-bit maximum would wrap round to a small need. A
    // 5 GiB download needs 6 GiB, and exactly 6 GiB free still suffices.
    auto const needed = *size > std::numeric_limits<std::uint64_t>::max() - FreeSpaceMarginBytes
                            ? std::numeric_limits<std::uint64_t>::max()
                            : *size + FreeSpaceMarginBytes;
    return *available < needed ? destination_scratch : app_data_scratch;
}

} // namespace corvantile::core
