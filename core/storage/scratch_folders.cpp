/*
 * Puts the destination cache, the data folder's temp folder and a non-empty custom path in that
 * fixed order, then keeps each path that differs from the last one kept.
 */
#include "core/storage/scratch_folders.hpp"

#include "core/storage/path_equality.hpp"

namespace corvantile::storage {
namespace {

auto constexpr DestinationCacheFolderName = std::string_view{".corvantile-downloader-cache"};
auto constexpr AppDataTempFolderName = std::string_view{"temp"};

} // namespace

std::vector<std::filesystem::path> temp_dir_candidates(types::TempStorageSettings const& settings,
                                                       std::filesystem::path const& destination_dir,
                                                       std::filesystem::path const& app_data_dir)
{
    auto all = std::vector<std::filesystem::path>{destination_dir / DestinationCacheFolderName,
                                                  app_data_dir / AppDataTempFolderName};
    if (settings.custom_path && !settings.custom_path->empty()) {
        all.push_back(*settings.custom_path);
    }
    auto candidates = std::vector<std::filesystem::path>{};
    for (auto& path : all) {
        // With a custom path equal to app_data_dir/temp, the third entry meets its twin and is
        // dropped, leaving two; one equal to the destination cache stays, since its neighbour
        // differs.
        if (candidates.empty() || !same_path(candidates.back(), path)) {
            candidates.push_back(std::move(path));
        }
    }
    return candidates;
}

} // namespace corvantile::storage
