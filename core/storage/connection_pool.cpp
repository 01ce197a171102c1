/*
 * Lends out database connections under a limit. acquire() first wins a permit, waiting up to a
 * deadline if none is free, and hand_out() then fills the lease from the idle list, possibly with
 * no connection at all. The lease's get() opens one in that case, and its release() passes the
 * connection through give_back() before freeing the permit. The idle list is the state shared
 * between leases and is touched only under mutex_, while opening, rolling back and closing
 * connections happen outside that lock.
 */
#include "core/storage/connection_pool.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

namespace corvantile::storage {

namespace asio = boost::asio;

// ---- PooledConnection ----

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept
{
    // The lease held so far goes back first, otherwise its connection would be closed by the
    // assignment instead of becoming idle. Self-assignment must skip this, or it would release the
    // very lease it should keep.
    if (this != &other) {
        release();
        pool_ = std::move(other.pool_);
        permit_ = std::move(other.permit_);
        connection_ = std::move(other.connection_);
        opened_at_ = other.opened_at_;
        to_close_ = std::move(other.to_close_);
    }
    return *this;
}

types::Result<Connection*> PooledConnection::get()
{
    // Expired connections that hand_out() moved here are closed now, on the job's thread.
    to_close_.clear();
    if (!connection_) {
        auto opened = Connection::open(pool_->settings_, pool_->next_serial_.fetch_add(1));
        if (!opened) {
            return opened.error();
        }
        connection_ = std::move(*opened);
        // The lifetime counts from the actual opening, not from when the slot was taken. A failed
        // open leaves connection_ null, so a later get() tries again.
        opened_at_ = pool_->clock_.now();
    }
    return connection_.get();
}

void PooledConnection::release() noexcept
{
    if (!pool_) {
        return;
    }
    to_close_.clear();
    if (connection_) {
        pool_->give_back(std::move(connection_), opened_at_);
    }
    permit_.release(); // after the connection is idle again, so the next waiter finds it
    // Dropped last because the permit's semaphore lives in the pool, which this may destroy. The
    // null pointer also makes a second release() do nothing.
    pool_.reset();
}

// ---- ConnectionPool ----

ConnectionPool::ConnectionPool(ConnectionSettings settings, PoolLimits limits, runtime::Clock& clock)
    : settings_(std::move(settings))
    , limits_(limits)
    , clock_(clock)
    , permits_(limits.max_connections)
{}

std::shared_ptr<ConnectionPool>
ConnectionPool::create(ConnectionSettings settings, PoolLimits limits, runtime::Clock& clock)
{
    return std::shared_ptr<ConnectionPool>{new ConnectionPool(std::move(settings), limits, clock)};
}

asio::awaitable<types::Result<PooledConnection>> ConnectionPool::acquire()
{
    using namespace asio::experimental::awaitable_operators;

    auto self = shared_from_this();
    auto permit = permits_.try_acquire();
    if (!permit) {
        auto const deadline = clock_.now() + limits_.acquire_timeout;
        // A permit that arrives together with the deadline is dropped by the operator, which hands it on to the
        // next waiter: nothing leaks.
        auto outcome = std::variant<runtime::SemaphorePermit, std::monostate>{};
        try {
            outcome = co_await (permits_.acquire() || clock_.sleep_until(deadline));
        } catch (asio::multiple_exceptions const& failure) {
            // Both waits were cancelled: report it as the cancellation it is (operation_aborted), not as a bug.
            std::rethrow_exception(failure.first_exception());
        }
        // Index 1 means the sleep finished first, so no permit was won.
        if (outcome.index() != 0) {
            co_return types::CoreError::Database{std::string{PoolTimedOutMessage}};
        }
        permit.emplace(std::move(std::get<0>(outcome)));
    }
    auto lease = PooledConnection{};
    lease.pool_ = std::move(self);
    lease.permit_ = std::move(*permit);
    hand_out(lease);
    co_return lease;
}

// Both limits are inclusive: with an idle limit of 60 s, a connection idle for exactly 60 s has
// expired.
bool ConnectionPool::expired(IdleConnection const& idle, runtime::Clock::MonotonicTime now) const noexcept
{
    return now - idle.idle_since >= limits_.idle_timeout || now - idle.opened_at >= limits_.max_lifetime ||
           idle.connection->in_transaction();
}

void ConnectionPool::hand_out(PooledConnection& lease)
{
    auto const now = clock_.now();
    auto const lock = std::lock_guard{mutex_};
    // The stable partition keeps the order of return, so the back stays the most recently used.
    // With A, B, C idle and B expired, the list becomes A, C, then B: B goes to the close list and
    // the lease gets C.
    auto const kept = std::stable_partition(idle_.begin(), idle_.end(),
                                            [&](IdleConnection const& idle) { return !expired(idle, now); });
    for (auto it = kept; it != idle_.end(); ++it) {
        lease.to_close_.push_back(std::move(it->connection));
    }
    idle_.erase(kept, idle_.end());
    if (!idle_.empty()) {
        lease.connection_ = std::move(idle_.back().connection);
        lease.opened_at_ = idle_.back().opened_at;
        idle_.pop_back();
    }
}

void ConnectionPool::give_back(std::unique_ptr<Connection> connection, runtime::Clock::MonotonicTime opened_at) noexcept
{
    try {
        if (connection->in_transaction()) {
            [[maybe_unused]] auto const rolled_back = connection->execute_batch("ROLLBACK");
        }
        auto const now = clock_.now();
        // The rollback's result was ignored, so the transaction state is asked again: a connection
        // still inside one is not kept.
        if (connection->in_transaction() || now - opened_at >= limits_.max_lifetime) {
            return; // closed here, by the thread that ran the job
        }
        auto const lock = std::lock_guard{mutex_};
        idle_.push_back(IdleConnection{std::move(connection), opened_at, now});
    } catch (...) {
        // Out of memory while keeping it: the connection closes instead.
    }
}

std::size_t ConnectionPool::idle_connections() const
{
    auto const lock = std::lock_guard{mutex_};
    return idle_.size();
}

} // namespace corvantile::storage
