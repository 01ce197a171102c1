/*
 * Supplies default settings values, taking the downloads folder from the platform or from the
 * caller.
 */
#include "types/settings.hpp"

#include "platform/known_folders.hpp"

namespace corvantile::types {

std::string default_proxy_mode()
{
    return "system";
}

std::string default_temp_storage_mode()
{
    return "auto";
}

TempStorageSettings default_temp_storage()
{
    return TempStorageSettings{default_temp_storage_mode(), std::nullopt};
}

Settings default_settings()
{
    return default_settings(platform::downloads_folder());
}

Settings default_settings(std::optional<std::filesystem::path> const& downloads_folder)
{
    auto settings = Settings{};
    // A known folder gets DefaultDownloadFolderName appended; without one the path is the relative
    // ".", which depends on the process's working directory.
    settings.default_download_path =
        downloads_folder ? *downloads_folder / DefaultDownloadFolderName : std::filesystem::path{"."};
    settings.temp_storage = default_temp_storage();
    return settings;
}

} // namespace corvantile::types
