/*
 * Tells a corrupted SQLite database from one that merely cannot be read now, and renames a
 * corrupted one out of the way. The check opens the file, runs one integrity query and sorts each
 * failure by the connection's error code into a damage verdict or an error. The move picks a free
 * name first, then renames the files one by one. It does not repeat the check, so the caller
 * decides when a move is due.
 */
#include "core/storage/damaged_database.hpp"

#include "core/storage/persistence.hpp"

#include <sqlite3.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <array>
#include <memory>
#include <string>
#include <system_error>

namespace corvantile::storage {

namespace {

namespace fs = std::filesystem;

auto constexpr JournalSuffixes = std::array<std::string_view, 3>{"-journal", "-wal", "-shm"};

// Extended codes keep the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
// 0xff is 11, SQLITE_CORRUPT.
bool means_damage(int code) noexcept
{
    auto const primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Reads the connection's last error, so call it before anything else runs on that handle.
types::Result<DatabaseCheck> failure_of(sqlite3* database)
{
    if (means_damage(sqlite3_extended_errcode(database))) {
        return DatabaseCheck::Damaged;
    }
    return types::CoreError::Database{sqlite3_errmsg(database)};
}

fs::path with_suffix(fs::path const& file, std::string_view suffix)
{
    return fs::path{file.string() + std::string{suffix}};
}

} // namespace

types::Result<DatabaseCheck> check_database_file(fs::path const& file, std::chrono::milliseconds busy_timeout)
{
    sqlite3* database = nullptr;
    // Read-write, so that a journal left by a crash is rolled back as any later open would; never created here.
    auto const opened = sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Set up before the checks because SQLite usually hands back a handle even when opening fails,
    // and that handle must be closed too.
    auto const closer = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>{database, &sqlite3_close_v2};
    if (database == nullptr) {
        return types::CoreError::Database{"out of memory"};
    }
    if (opened != SQLITE_OK) {
        return failure_of(database);
    }
    sqlite3_extended_result_codes(database, 1);
    sqlite3_busy_timeout(database, static_cast<int>(busy_timeout.count()));
    sqlite3_stmt* statement = nullptr;
    // The limit of 1 ends the report at the first fault, as one is enough for the verdict.
    if (sqlite3_prepare_v2(database, "PRAGMA integrity_check(1)", -1, &statement, nullptr) != SQLITE_OK) {
        return failure_of(database);
    }
    // Declared after closer, so it runs first: the statement is finalized before the connection
    // closes.
    auto const finalizer = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>{statement, &sqlite3_finalize};
    auto const stepped = sqlite3_step(statement);
    if (stepped != SQLITE_ROW) {
        return failure_of(database);
    }
    auto const* answer = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
    return answer != nullptr && std::string_view{answer} == "ok" ? DatabaseCheck::Sound : DatabaseCheck::Damaged;
}

types::Result<fs::path> set_damaged_database_aside(fs::path const& data_folder, types::UtcTime now)
{
    auto const database = data_folder / DatabaseFileName;
    auto const stamp = fmt::format("{:%Y%m%dT%H%M%SZ}", now.seconds());
    // symlink_status does not follow links, so a dangling link counts as taken. Journal names
    // count too, since a rename would silently replace a file already there.
    auto const taken = [](fs::path const& kept) {
        auto error = std::error_code{};
        if (fs::exists(fs::symlink_status(kept, error))) {
            return true;
        }
        for (auto const suffix : JournalSuffixes) {
            if (fs::exists(fs::symlink_status(with_suffix(kept, suffix), error))) {
                return true;
            }
        }
        return false;
    };
    auto kept = with_suffix(database, fmt::format("{}{}", DamagedDatabaseMark, stamp));
    for (auto number = 2; taken(kept); ++number) {
        kept = with_suffix(database, fmt::format("{}{}-{}", DamagedDatabaseMark, stamp, number));
    }
    // A missing source counts as moved, because the journal files need not exist.
    auto const move = [](fs::path const& from, fs::path const& to) -> types::Result<void> {
        auto error = std::error_code{};
        fs::rename(from, to, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            return types::CoreError::io(error);
        }
        return {};
    };
    for (auto const suffix : JournalSuffixes) {
        if (auto moved = move(with_suffix(database, suffix), with_suffix(kept, suffix)); !moved) {
            return moved.error();
        }
    }
    if (auto moved = move(database, kept); !moved) {
        return moved.error();
    }
    return kept;
}

} // namespace corvantile::storage
