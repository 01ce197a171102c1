#pragma once

#include "types/core_error.hpp"
#include "types/time.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvantile::storage {

// A database file that SQLite itself calls damaged, and how it is kept aside so that the program can start again.
//
// DAMAGED means SQLite answers SQLITE_NOTADB or SQLITE_CORRUPT (any extended form), or its integrity check reports a
// fault. A file that is locked or busy, read-only, missing or unreadable for any other reason is not damaged: those
// are answered as the error they are, and nothing is moved.
//
// SET ASIDE renames, in the data folder, downloads.db to "downloads.db.damaged-<UTC time>" (time as
// 20261217T125500Z; "-2", "-3" ... follow when that name is taken) and its journal files to the kept name plus their
// own suffix ("-journal", "-wal", "-shm"), so that SQLite still pairs the kept copy with its journal. The journal
// files go first: a database left in place never meets a journal of another file.
//
// Blocks on the file system and SQLite; runs on the blocking pool.

inline auto constexpr DamagedDatabaseMark = std::string_view{".damaged-"};

enum class DatabaseCheck
{
    Sound,
    Damaged,
};

// Checks `file` (which must exist) with SQLite's integrity check, waiting up to `busy_timeout` for another
// connection's lock. Database with SQLite's text when the check cannot run for a reason other than damage.
[[nodiscard]] types::Result<DatabaseCheck> check_database_file(std::filesystem::path const& file,
                                                               std::chrono::milliseconds busy_timeout);

// Renames the data folder's database and its journal files aside (see above); answers the kept database's path.
// Io when a rename fails.
[[nodiscard]] types::Result<std::filesystem::path> set_damaged_database_aside(std::filesystem::path const& data_folder,
                                                                              types::UtcTime now);

} // namespace corvantile::storage
