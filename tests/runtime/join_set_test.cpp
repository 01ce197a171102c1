/*
 * Tests a set of coroutine tasks whose results are collected one at a time. Two helper coroutines
 * serve as tasks: one returns a value after a delay, the other waits until it is cancelled and
 * counts that. Tests spawn tasks into the set and drain it with join_next(), which gives a result
 * holding a value or an error, or nothing once the set is empty. They run either on an io_context
 * driven by run_async or on a two-thread pool, where bounded waits connect the tasks with the test
 * thread.
 */
#include "core/runtime/join_set.hpp"

#include "tests/support/run_async.hpp"
#include "tests/support/wait_for.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>

namespace corvantile::test {

namespace asio = boost::asio;
using runtime::JoinSet;

namespace {

asio::awaitable<int> after(std::chrono::milliseconds delay, int value)
{
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
    co_return value;
}

// Waits until cancelled, recording that the cancellation reached it.
asio::awaitable<int> wait_forever(std::atomic<int>& cancellations, std::atomic<int>* started = nullptr)
{
    // A timer set to the largest time point does not expire in practice, so cancellation is what
    // ends the wait.
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    if (started != nullptr) {
        ++*started;
    }
    try {
        co_await timer.async_wait(asio::use_awaitable);
    } catch (boost::system::system_error const&) {
        ++cancellations;
        // Rethrown so that the set sees the task end as cancelled; swallowing it would turn the
        // abort into an ordinary result of 0.
        throw;
    }
    co_return 0;
}

} // namespace

TEST(JoinSetTest, ResultsArriveInCompletionOrderThenNothing)
{
    asio::io_context io;
    auto const order = run_async(io, []() -> asio::awaitable<std::vector<int>> {
        JoinSet<int> set{co_await asio::this_coro::executor};
        set.spawn(after(std::chrono::milliseconds(60), 3));
        set.spawn(after(std::chrono::milliseconds(1), 1));
        set.spawn(after(std::chrono::milliseconds(30), 2));
        std::vector<int> out;
        while (auto result = co_await set.join_next()) {
            out.push_back(result->value());
        }
        co_return out;
    }());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(JoinSetTest, ThrowingTaskYieldsJoinErrorWithItsText)
{
    asio::io_context io;
    auto const result = run_async(io, []() -> asio::awaitable<runtime::JoinResult<void>> {
        JoinSet<void> set{co_await asio::this_coro::executor};
        set.spawn([]() -> asio::awaitable<void> {
            throw std::runtime_error("disk on fire");
            // Not reached, but a co_return makes the lambda a coroutine. Without it the throw
            // would happen at the call, before spawn() gets a task.
            co_return;
        }());
        co_return *co_await set.join_next();
    }());
    ASSERT_TRUE(result.has_error());
    EXPECT_FALSE(result.error().is_cancelled());
    EXPECT_NE(result.error().text().find("disk on fire"), std::string::npos) << result.error().text();
}

TEST(JoinSetTest, AbortedTaskYieldsCancelledJoinError)
{
    asio::io_context io;
    std::atomic<int> cancellations = 0;
    auto const result = run_async(io, [&]() -> asio::awaitable<runtime::JoinResult<int>> {
        JoinSet<int> set{co_await asio::this_coro::executor};
        set.spawn(wait_forever(cancellations));
        set.spawn(after(std::chrono::milliseconds(1), 5));
        EXPECT_EQ((co_await set.join_next())->value(), 5);
        // The value 5 has been collected, so the waiting task is the one left to abort, and the
        // next join_next() returns its result.
        set.abort_all();
        co_return *co_await set.join_next();
    }());
    ASSERT_TRUE(result.has_error());
    EXPECT_TRUE(result.error().is_cancelled());
    EXPECT_EQ(cancellations, 1);
}

TEST(JoinSetTest, DroppingTheSetAbortsItsRunningTasks)
{
    asio::thread_pool pool{2};
    std::atomic<int> cancellations = 0;
    std::atomic<int> started = 0;
    {
        JoinSet<int> set{pool.get_executor()};
        for (int i = 0; i < 3; ++i) {
            set.spawn(wait_forever(cancellations, &started));
        }
        EXPECT_EQ(set.size(), 3U);
        // Leaving the scope earlier could abort a task before it reached its try block, and its
        // cancellation would not be counted.
        ASSERT_TRUE(wait_for([&] { return started == 3; }));
    }
    EXPECT_TRUE(wait_for([&] { return cancellations == 3; })) << "cancellations seen: " << cancellations;
    pool.join();
}

// A spawn made by a task of the same executor while it holds a lock that the new task takes must not run the new
// task there and then: it would wait for the lock its own caller holds.
TEST(JoinSetTest, SpawnNeverRunsTheTaskInsideTheCall)
{
    auto pool = asio::thread_pool{2};
    auto set = JoinSet<int>{pool.get_executor()};
    auto mutex = std::mutex{};
    auto const takes_the_lock = [&mutex]() -> asio::awaitable<int> {
        std::lock_guard const lock(mutex);
        co_return 7;
    };
    // This lambda and the one above are named because a coroutine reads its captures from the
    // closure object, which must live until the coroutine ends.
    auto const spawning = [&]() -> asio::awaitable<void> {
        std::lock_guard const lock(mutex);
        // The new task may begin on the second pool thread, where it blocks until this coroutine
        // releases the lock. Begun inside this call, it would lock a std::mutex that its own
        // thread already holds.
        set.spawn(takes_the_lock());
        co_return;
    };
    auto spawned = asio::co_spawn(pool, spawning(), asio::use_future);
    ASSERT_EQ(spawned.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto joined = asio::co_spawn(pool, set.join_next(), asio::use_future);
    ASSERT_EQ(joined.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto const result = joined.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value(), 7);
    pool.join();
}

} // namespace corvantile::test
