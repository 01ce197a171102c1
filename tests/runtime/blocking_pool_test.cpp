/*
 * Checks that blocking() runs a callable on a pool thread and brings its result or exception back
 * to the awaiting coroutine. run_async drives each coroutine on an io_context and hands back what
 * it returns.
 */
#include "core/runtime/blocking_pool.hpp"

#include "tests/support/run_async.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>

#include <stdexcept>
#include <thread>

namespace corvantile::test {

namespace asio = boost::asio;

TEST(BlockingPoolTest, RunsOffTheCallerThreadAndResumesOnIt)
{
    asio::io_context io;
    runtime::BlockingPool pool{2};
    auto const caller = std::this_thread::get_id();
    // The lambda is a temporary whose captures the coroutine still uses after suspending; it lives
    // until run_async returns, at the end of this statement.
    auto const [worker, resumed] = run_async(io, [&]() -> asio::awaitable<std::pair<std::thread::id, std::thread::id>> {
        auto const ran_on = co_await runtime::blocking(pool, [] { return std::this_thread::get_id(); });
        co_return std::pair{ran_on, std::this_thread::get_id()};
    }());
    EXPECT_NE(worker, caller);
    EXPECT_EQ(resumed, caller);
}

TEST(BlockingPoolTest, MoveOnlyResultsAndExceptionsReachTheCaller)
{
    asio::io_context io;
    runtime::BlockingPool pool{1};
    auto const value = run_async(io, [&]() -> asio::awaitable<int> {
        // A unique_ptr cannot be copied, so the result has to be moved across threads. The next
        // await covers a callable that returns nothing.
        auto boxed = co_await runtime::blocking(pool, [] { return std::make_unique<int>(7); });
        co_await runtime::blocking(pool, [] {});
        co_return *boxed;
    }());
    EXPECT_EQ(value, 7);
    EXPECT_THROW(run_async(io, runtime::blocking(pool, []() -> int { throw std::runtime_error("no such file"); })),
                 std::runtime_error);
}

} // namespace corvantile::test
