/*
 * Tests a connection pool and a statement cache against database files on disk. Several pool tests
 * hold the single connection, start coroutines that wait for it, and then move a manual clock,
 * cancel or release, calling settle() so that ready handlers run before the outcome is checked.
 * The waiters note how they ended in a shared list, whose order is the order of service. Later
 * tests cover when a connection is replaced, what is undone on its return, and how statements with
 * the same text are reused or kept apart.
 */
#include "core/storage/connection_pool.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/persistence.hpp"
#include "core/storage/statement_cache.hpp"

#include "tests/storage/database_fixture.hpp"
#include "tests/support/manual_clock.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <exception>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using storage::ConnectionPool;
using storage::PoolLimits;

// Short limits on a manual clock: nothing here waits for real time.
auto constexpr AcquireLimit = 100ms;

class ConnectionPoolTest : public DatabaseTest
{
protected:
    std::shared_ptr<ConnectionPool> make_pool(std::size_t max_connections)
    {
        std::filesystem::create_directories(data_folder());
        return ConnectionPool::create(storage::ConnectionSettings{database_file()},
                                      PoolLimits{max_connections, AcquireLimit, 10min, 30min}, clock_);
    }

    // Runs every handler that is ready, without waiting.
    void settle()
    {
        io_.restart();
        io_.poll();
    }

    // A coroutine that waits for a connection and notes whether it got one.
    asio::awaitable<void> note_acquire(std::shared_ptr<ConnectionPool> pool, std::string name)
    {
        // The lease lives until the coroutine ends, so a successful waiter passes the connection
        // on right after noting its name.
        auto lease = co_await pool->acquire();
        order_.push_back(lease ? name : name + " timed out");
    }

    void spawn_waiter(std::shared_ptr<ConnectionPool> const& pool, std::string name)
    {
        asio::co_spawn(io_, note_acquire(pool, std::move(name)), asio::detached);
        // Running the handlers here puts the waiter in line before the function returns, so the
        // order of calls is the order of waiting.
        settle();
    }

    ManualClock clock_;
    std::vector<std::string> order_;
};

TEST_F(ConnectionPoolTest, WaitersAreServedInTheOrderTheyStartedWaiting)
{
    auto const pool = make_pool(1);
    auto held = run(pool->acquire()).value();
    spawn_waiter(pool, "a");
    spawn_waiter(pool, "b");
    spawn_waiter(pool, "c");
    EXPECT_TRUE(order_.empty());

    held.release();
    // Arrives after the slot was freed, yet queues behind the others.
    asio::co_spawn(io_, note_acquire(pool, "late"), asio::detached);
    settle();

    EXPECT_EQ(order_, (std::vector<std::string>{"a", "b", "c", "late"}));
    EXPECT_EQ(pool->free_slots(), 1U);
}

TEST_F(ConnectionPoolTest, AWaitLongerThanTheAcquireLimitFailsAndFreesItsPlaceInLine)
{
    auto const pool = make_pool(1);
    auto held = run(pool->acquire()).value();
    spawn_waiter(pool, "a");
    // "a" starts waiting at 0 ms and "b" at 50 ms. At 100 ms the limit of "a" is used up, while
    // "b" has waited 50 ms and keeps its place.
    clock_.advance(AcquireLimit / 2);
    spawn_waiter(pool, "b");
    settle();
    EXPECT_TRUE(order_.empty());

    clock_.advance(AcquireLimit / 2);
    settle();
    EXPECT_EQ(order_, (std::vector<std::string>{"a timed out"}));

    held.release();
    settle();
    EXPECT_EQ(order_, (std::vector<std::string>{"a timed out", "b"}));
    EXPECT_EQ(pool->free_slots(), 1U);
}

TEST_F(ConnectionPoolTest, ACancelledWaitEndsAsACancellationAndLeavesNothingTaken)
{
    auto const pool = make_pool(1);
    auto held = run(pool->acquire()).value();
    auto cancel = asio::cancellation_signal{};
    auto ended = std::exception_ptr{};
    asio::co_spawn(io_, note_acquire(pool, "a"),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e) { ended = std::move(e); }));
    settle();

    cancel.emit(asio::cancellation_type::terminal);
    settle();

    ASSERT_TRUE(ended);
    try {
        std::rethrow_exception(ended);
    } catch (boost::system::system_error const& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    } catch (...) {
        ADD_FAILURE() << "a cancelled wait must end with operation_aborted";
    }
    // One free slot after the release shows that the cancelled waiter took nothing; the waiter
    // started next gets the connection at once.
    held.release();
    EXPECT_EQ(pool->free_slots(), 1U);
    spawn_waiter(pool, "b");
    EXPECT_EQ(order_, (std::vector<std::string>{"b"}));
}

TEST_F(ConnectionPoolTest, AnOperationThatFindsNoConnectionInTimeFailsWithADatabaseError)
{
    auto options = options_with(&clock_);
    // A single connection, held by the test below, leaves the save nothing to use, so it runs into
    // the acquire limit.
    options.limits = PoolLimits{1, AcquireLimit, 10min, 30min};
    auto const persistence = open_database(options);
    auto held = run(persistence.pool().acquire()).value();
    // Empty until the save ends, so a save that is still waiting can be told from one that failed.
    auto outcome = std::optional<types::Result<void>>{};
    auto save = [&]() -> asio::awaitable<void> {
        outcome =
            co_await storage::save_download(persistence, full_download(types::new_uuid_v4(), "2025-01-01T00:00:00Z"));
    };
    asio::co_spawn(io_, save(), asio::detached);
    settle();

    clock_.advance(AcquireLimit);
    settle();

    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(types::to_string(outcome->error()),
              "Database error: pool timed out while waiting for an open connection");
}

TEST_F(ConnectionPoolTest, IdleAndOldConnectionsAreReplaced)
{
    auto const pool = make_pool(2);
    // The lease is dropped on return, so the connection goes back to the pool and its idle time
    // starts anew. Equal serials mean that the same connection was given out again.
    auto const next_serial = [&] {
        auto lease = run(pool->acquire()).value();
        return lease.get().value()->serial();
    };
    auto const first = next_serial();
    clock_.advance(9min);
    EXPECT_EQ(next_serial(), first);
    clock_.advance(10min);
    auto const second = next_serial(); // idle for ten minutes: closed
    EXPECT_NE(second, first);

    // Used every nine minutes, it still goes once it is thirty minutes old.
    for (auto i = 0; i < 3; ++i) {
        clock_.advance(9min);
        EXPECT_EQ(next_serial(), second) << i;
    }
    // The second connection was opened at 19 min on the clock and used at ages 9, 18 and 27 min,
    // so it was not idle for ten. At age 36 min it is past the 30 min limit.
    clock_.advance(9min);
    EXPECT_NE(next_serial(), second);
    // The replaced connections were closed, so just the newest one is idle although the pool may
    // hold two.
    EXPECT_EQ(pool->idle_connections(), 1U);
}

TEST_F(ConnectionPoolTest, AConnectionReturnedInsideATransactionIsRolledBackBeforeReuse)
{
    auto const pool = make_pool(1);
    {
        auto lease = run(pool->acquire()).value();
        auto* connection = lease.get().value();
        // The table is created before BEGIN and so is committed on its own; the rollback undoes
        // just the insert, and the count below reads 0 instead of failing on a missing table.
        connection->execute_batch("CREATE TABLE t (v INTEGER); BEGIN; INSERT INTO t VALUES (1);").value();
        ASSERT_TRUE(connection->in_transaction());
    }
    auto lease = run(pool->acquire()).value();
    auto* connection = lease.get().value();

    EXPECT_FALSE(connection->in_transaction());
    EXPECT_EQ(query_value("SELECT count(*) FROM t"), "0");
}

TEST(StatementCache, KeepsTheMostRecentlyUsedStatementsAndServesNestedUses)
{
    auto const sandbox = Sandbox{};
    auto const connection =
        storage::Connection::open(storage::ConnectionSettings{sandbox / "cache.db", 5000ms, 2}).value();
    auto* database = connection->handle();
    auto cache = storage::StatementCache{2};
    // Takes a statement and gives it back at once. Comparing the returned entry pointers shows
    // whether the cache kept the statement.
    auto const use = [&](std::string const& sql) {
        auto* entry = cache.acquire(database, sql).value();
        cache.release(entry);
        return entry;
    };

    auto* const one = use("SELECT 1");
    use("SELECT 2");
    EXPECT_EQ(use("SELECT 1"), one);
    auto* const three = use("SELECT 3"); // evicts "SELECT 2", the least recently used
    EXPECT_EQ(cache.size(), 2U);
    EXPECT_EQ(use("SELECT 1"), one);
    EXPECT_EQ(use("SELECT 3"), three);

    auto* outer = cache.acquire(database, "SELECT 1").value();
    // The first entry is still in use, so the same text needs a second statement. Releasing both
    // must not leave the cache above its capacity of 2.
    auto* inner = cache.acquire(database, "SELECT 1").value();
    EXPECT_NE(inner, outer);
    cache.release(inner);
    cache.release(outer);
    EXPECT_EQ(cache.size(), 2U);
}

TEST(StatementCache, TheSameTextCanRunNestedOnOneConnection)
{
    auto const sandbox = Sandbox{};
    auto const connection = storage::Connection::open(storage::ConnectionSettings{sandbox / "nested.db"}).value();
    connection->execute_batch("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);").value();
    auto const sql = std::string{"SELECT v FROM t ORDER BY v"};

    auto pairs = std::vector<std::string>{};
    auto outer = connection->prepare(sql).value();
    // For each outer row the inner statement reads the whole table. If both shared one statement,
    // the inner run would move the outer one's position; separate ones give 3 x 3 = 9 pairs in
    // order.
    auto const read = outer.for_each_row([&](storage::Row const& a) {
        auto inner = connection->prepare(sql).value();
        auto const inner_read = inner.for_each_row([&](storage::Row const& b) {
            pairs.push_back(std::to_string(a.integer("v")) + std::to_string(b.integer("v")));
        });
        EXPECT_TRUE(inner_read);
    });

    EXPECT_TRUE(read);
    EXPECT_EQ(pairs, (std::vector<std::string>{"11", "12", "13", "21", "22", "23", "31", "32", "33"}));
}

} // namespace
} // namespace corvantile::test
