#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvantile::platform {

// Known folders: where the desktop keeps the user's Downloads and Documents folders, and where the program keeps its
// data.
//
// LINUX
//   The XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, or ~/.config/user-dirs.dirs when
//   XDG_CONFIG_HOME is unset, empty or relative) names the folder in its XDG_DOWNLOAD_DIR line, either
//   as "$HOME/..." or as an absolute path. Without a usable line the folder is "Downloads" in the home
//   folder. Without a home folder there is no answer. The Documents folder is found the same way, from the
//   XDG_DOCUMENTS_DIR line, else "Documents".
//
//   The data folder is $XDG_DATA_HOME (when set and absolute), else ~/.local/share, joined with the
//   application identifier.
//
// The environment is a parameter so that tests never depend on the machine's own folders.

// What the lookup reads from the process environment and the password database.
struct KnownFolderEnvironment
{
    std::optional<std::string> home;            // $HOME, else the home folder of the user's account
    std::optional<std::string> xdg_config_home; // $XDG_CONFIG_HOME as set, possibly empty or relative
    std::optional<std::string> xdg_data_home{}; // $XDG_DATA_HOME as set, possibly empty or relative
};

// The application identifier, which names the program's data folder.
inline constexpr char ApplicationIdentifier[] = "com.corvantile.downloader";

// Reads the running process's environment (and, without $HOME, the password database).
[[nodiscard]] KnownFolderEnvironment current_known_folder_environment();

// The user's Downloads folder; nullopt when not even a home folder is known. The folder may not exist.
[[nodiscard]] std::optional<std::filesystem::path> downloads_folder(KnownFolderEnvironment const& environment);

// The same for the running process.
[[nodiscard]] std::optional<std::filesystem::path> downloads_folder();

// The user's Documents folder, found as the Downloads folder is; the folder may not exist.
[[nodiscard]] std::optional<std::filesystem::path> documents_folder(KnownFolderEnvironment const& environment);

// The program's data folder (database, queue files, scratch folder); nullopt when neither $XDG_DATA_HOME nor a
// home folder is known. The folder may not exist.
[[nodiscard]] std::optional<std::filesystem::path> app_data_folder(KnownFolderEnvironment const& environment);
[[nodiscard]] std::optional<std::filesystem::path> app_data_folder();

} // namespace corvantile::platform
