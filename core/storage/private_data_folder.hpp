#pragma once

#include "types/core_error.hpp"

#include <filesystem>
#include <string_view>

namespace corvantile::storage {

// Makes the data folder private to the user before anything is stored in it: it holds the download links as the
// user gave them (logins included) and the cookies the browser extension hands over.
//
// The folder is created with mode 0700 and downloads.db with 0600 when missing; SQLite gives the database's
// journal files (-journal, -wal, -shm) the database's own mode. A folder or database file that an earlier version
// made readable by others loses the group's and others' rights, and one INFO line names what changed. Io when the
// folder or the database file cannot be created. Blocks on the file system.
[[nodiscard]] types::Result<void> prepare_private_data_folder(std::filesystem::path const& data_folder);

// Whether a file of the data folder by this name is one only the core may read or write: the database, its journal
// files and the kept damaged copies of them (every name that begins "downloads.db"), and the password key's files
// (every name that begins "secret-key"). Letter case is ignored, for a data folder on a file system that ignores it.
[[nodiscard]] bool is_private_data_file_name(std::string_view name);

} // namespace corvantile::storage
