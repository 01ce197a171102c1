#pragma once

#include "core/storage/pool_limits.hpp"
#include "types/core_error.hpp"
#include "types/time.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace corvantile::runtime {
class BlockingPool;
class Clock;
} // namespace corvantile::runtime

namespace corvantile::storage {

class Connection;
class ConnectionPool;
class DataFolderLock;
class PasswordSealer;

inline auto constexpr DatabaseFileName = std::string_view{"downloads.db"};

// The log target of the database operations.
inline auto constexpr PersistenceLogTarget = std::string_view{"corvantile_core::engine::persistence"};

// The blocking pool is shared by database jobs and file work. Each connection may hold a thread for up to the
// busy timeout while it waits on a lock, so the pool needs a thread per connection plus these for file work, or
// ten waiting statements would hold up queue files and part files (and file work would delay the database).
inline auto constexpr FileWorkThreads = std::size_t{4};

[[nodiscard]] constexpr std::size_t blocking_threads_for(PoolLimits const& limits) noexcept
{
    return limits.max_connections + FileWorkThreads;
}

struct PersistenceOptions
{
    // Measures the pool's limits and gives the completion and last-use times; the system clock when null.
    runtime::Clock* clock = nullptr;
    // Seals stored passwords. Without one they are stored as given (tests that do not care); the program always
    // passes one.
    std::shared_ptr<PasswordSealer const> sealer;
    PoolLimits limits{};
    std::chrono::milliseconds busy_timeout{5000};
    std::size_t statement_cache_capacity = 100;
    // The data folder's lock when the caller took it already; otherwise open() takes it.
    std::shared_ptr<DataFolderLock const> folder_lock;
};

// Persistence: the core's handle on downloads.db in the data folder.
//
// MODEL
//   One ConnectionPool per database file, shared by every copy of the handle (a copy costs a reference count).
//   Every operation is one job on the blocking pool: it waits asynchronously for a connection slot (in arrival
//   order, at most the acquire limit), then runs everything it does on that connection, its transaction
//   included, in one blocking job, and gives the connection back before the job ends. Nothing holds a lock in
//   memory; SQLite's file locks and the busy timeout order the writers.
//   The handle also holds the data folder's lock for as long as any copy lives.
//   The row operations are free functions beside their rows: download_rows.hpp, settings_row.hpp,
//   credential_rows.hpp; the schema and migrations are migrations.hpp. See docs/internals/storage.md.
//
// Thread safety: copies may be used from any strand at the same time.
class Persistence
{
public:
    using Job = std::function<types::Result<void>(Connection&)>;

    // An empty handle, only to be assigned to (results and coroutine frames need one); open() makes real ones.
    Persistence() = default;

    // Creates the data folder when missing (Io on failure), takes its lock (Io when another core holds it),
    // and opens the pool with one connection at once (Database when the file cannot be opened or created).
    // `blocking_pool` must outlive every copy of the handle; size it with blocking_threads_for().
    [[nodiscard]] static boost::asio::awaitable<types::Result<Persistence>>
    open(std::filesystem::path data_folder, runtime::BlockingPool& blocking_pool, PersistenceOptions options = {});

    // Runs `job` on one pooled connection as one job on the blocking pool. A timed-out wait for a connection,
    // or a connection that cannot be opened, is Database.
    [[nodiscard]] boost::asio::awaitable<types::Result<void>> run(Job job) const;
    // run() for a write that must land even on a full disk: a download's status, which tells how it ended. The
    // data folder keeps a reserve of room for it (space_reserve.hpp); when the disk is full the reserve is given
    // up and the job runs once more. The next such write makes the reserve again when there is room.
    [[nodiscard]] boost::asio::awaitable<types::Result<void>> run_making_room(Job job) const;

    [[nodiscard]] std::filesystem::path const& database_file() const noexcept;
    // Null when passwords are stored as given.
    [[nodiscard]] PasswordSealer const* sealer() const noexcept;
    [[nodiscard]] runtime::Clock& clock() const noexcept;
    // The current UTC time on the handle's clock.
    [[nodiscard]] types::UtcTime utc_now() const;
    [[nodiscard]] ConnectionPool& pool() const noexcept;

private:
    struct State;
    explicit Persistence(std::shared_ptr<State const> state) noexcept
        : state_(std::move(state))
    {}

    std::shared_ptr<State const> state_;
};

} // namespace corvantile::storage
