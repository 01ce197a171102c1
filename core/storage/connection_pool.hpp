#pragma once

#include "core/runtime/clock.hpp"
#include "core/runtime/semaphore.hpp"
#include "core/storage/database.hpp"
#include "core/storage/pool_limits.hpp"
#include "types/core_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvantile::storage {

class ConnectionPool;

// One connection slot taken from the pool. The connection itself is opened by get(), on the thread that runs the
// job, when the pool had no idle one; opening touches the file, so it never happens on a runtime worker.
// Destroying the lease (or release()) hands the connection back and frees the slot.
class PooledConnection
{
public:
    PooledConnection() = default;
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&& other) noexcept;
    PooledConnection(PooledConnection const&) = delete;
    PooledConnection& operator=(PooledConnection const&) = delete;
    ~PooledConnection() { release(); }

    // The connection, opening it when needed. Call on a blocking-pool thread.
    [[nodiscard]] types::Result<Connection*> get();
    // Returns the connection to the pool, or closes it when it is left inside a transaction or too old.
    void release() noexcept;

private:
    friend class ConnectionPool;

    std::shared_ptr<ConnectionPool> pool_;
    runtime::SemaphorePermit permit_; // destroyed before pool_, which owns the semaphore
    std::unique_ptr<Connection> connection_;
    runtime::Clock::MonotonicTime opened_at_{};
    std::vector<std::unique_ptr<Connection>> to_close_; // expired idle connections, closed off the runtime workers
};

// ConnectionPool: at most `max_connections` SQLite connections to one file, shared by every task of the core.
//
// MODEL
//   A slot is a permit of a FIFO semaphore, so operations that wait are served in the order they started
//   waiting, and a wait longer than the acquire limit (on the injected clock) fails with PoolTimedOutMessage. A
//   slot comes with the most recently used idle connection; idle connections past the idle limit or the lifetime
//   are closed when the pool is next used, and a returned connection past its lifetime is closed instead of
//   kept. Before a connection is handed out it is checked: one left inside a transaction is never reused.
//   Connections open on demand (none are kept open at least) and every new one applies ConnectionSettings.
//
// Thread safety: acquire() may be awaited from any strand; leases may be used and released on any thread,
// one thread at a time per lease.
class ConnectionPool : public std::enable_shared_from_this<ConnectionPool>
{
public:
    [[nodiscard]] static std::shared_ptr<ConnectionPool>
    create(ConnectionSettings settings, PoolLimits limits, runtime::Clock& clock);

    ConnectionPool(ConnectionPool const&) = delete;
    ConnectionPool& operator=(ConnectionPool const&) = delete;
    ConnectionPool(ConnectionPool&&) = delete;
    ConnectionPool& operator=(ConnectionPool&&) = delete;
    ~ConnectionPool() = default;

    // Waits for a free slot, at most the acquire limit: Database with PoolTimedOutMessage after that.
    // Throws boost::system::system_error(operation_aborted) when the awaiting coroutine is cancelled.
    boost::asio::awaitable<types::Result<PooledConnection>> acquire();

    [[nodiscard]] std::size_t idle_connections() const;
    [[nodiscard]] std::size_t free_slots() const { return permits_.available_permits(); }
    [[nodiscard]] PoolLimits const& limits() const noexcept { return limits_; }
    [[nodiscard]] ConnectionSettings const& settings() const noexcept { return settings_; }

private:
    friend class PooledConnection;

    struct IdleConnection
    {
        std::unique_ptr<Connection> connection;
        runtime::Clock::MonotonicTime opened_at;
        runtime::Clock::MonotonicTime idle_since;
    };

    ConnectionPool(ConnectionSettings settings, PoolLimits limits, runtime::Clock& clock);

    [[nodiscard]] bool expired(IdleConnection const& idle, runtime::Clock::MonotonicTime now) const noexcept;
    // Takes the best idle connection into `lease` and moves the expired ones to its close list.
    void hand_out(PooledConnection& lease);
    void give_back(std::unique_ptr<Connection> connection, runtime::Clock::MonotonicTime opened_at) noexcept;

    ConnectionSettings settings_;
    PoolLimits limits_;
    runtime::Clock& clock_;
    runtime::Semaphore permits_;
    std::atomic<std::uint64_t> next_serial_{1};

    mutable std::mutex mutex_;
    std::vector<IdleConnection> idle_; // most recently returned last
};

} // namespace corvantile::storage
