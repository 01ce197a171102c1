#pragma once

#include "types/core_error.hpp"

#include <filesystem>

namespace corvantile::storage {

// Makes the data folder private to the user before anything is stored in it: it holds the download links as the
// user gave them (logins included) and the cookies the browser extension hands over.
//
// The folder is created with mode 0700 and downloads.db with 0600 when missing; SQLite gives the database's
// journal files (-journal, -wal, -shm) the database's own mode. A folder or database file that an earlier version
// made readable by others loses the group's and others' rights, and one INFO line names what changed. Io when the
// folder or the database file cannot be created. Blocks on the file system.
[[nodiscard]] types::Result<void> prepare_private_data_folder(std::filesystem::path const& data_folder);

} // namespace corvantile::storage
