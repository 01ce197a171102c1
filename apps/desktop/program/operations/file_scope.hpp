#pragma once

// The files the page may read and write through the host.
//
// RULES
//   A path is allowed when it is absolute and its canonical form (every symbolic link resolved, every `..`
//   applied) is a root or lies under one. The roots are the canonical home, Downloads, Documents and data
//   folders, and every path picked in a file dialog during this run (a picked folder admits what lies under it).
//   A root that is itself a symbolic link counts as its target. A path that does not exist yet is judged by its
//   canonical parent folder, which must exist, and its last component must be a plain name. So a relative path,
//   a `..` that climbs out and a link that leads out are refused: "Access to {path} is not allowed".
//
//   Inside the program's data folder, the core's own files stay out of reach whatever the roots say: the database,
//   its journal files, the kept damaged copies of them and the password key's files (core::is_private_data_file_name,
//   letter case ignored). The check is made on the canonical path, and the folder is recognised by its identity on
//   disk, so neither a link, a `..` nor another spelling of the folder's name leads to them.
//
//   Checking and opening are two steps. The file functions (text_files.hpp) open the last component with
//   O_NOFOLLOW, so a link put in the checked file's place afterwards is not followed.
//
// Thread safety: every method may be called from any thread.

#include "apps/desktop/command_result.hpp"
#include "platform/known_folders.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace corvantile::desktop::host {

class FileScope
{
public:
    // Roots that are relative, or whose canonical form cannot be found, are left out. `data_folder`, when given, is
    // the folder whose private files are refused; it may not exist yet.
    explicit FileScope(std::vector<std::filesystem::path> const& roots,
                       std::optional<std::filesystem::path> data_folder = std::nullopt);

    // The user's roots: home, Downloads and Documents as the platform finds them, and the program's data folder.
    [[nodiscard]] static std::vector<std::filesystem::path>
    user_roots(platform::KnownFolderEnvironment const& environment, std::filesystem::path const& data_folder);

    // A path the user picked in a dialog joins the scope.
    void add_picked(std::filesystem::path const& path);

    // The canonical form of `path` when the scope allows it.
    [[nodiscard]] CommandResult<std::filesystem::path> resolve(std::string_view path) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> roots_; // canonical
    std::optional<std::filesystem::path> data_folder_;
};

} // namespace corvantile::desktop::host
