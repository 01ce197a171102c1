/*
 * Tests how detached tasks report their end. Two tasks run on a one-thread pool while a capture
 * serves as the default log, and the captured text must hold a single line: the error of the task
 * that threw, with the task's name and the exception's message.
 */
#include "core/runtime/spawn.hpp"

#include "tests/support/log_capture.hpp"
#include "tests/support/wait_for.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <stdexcept>

namespace corvantile::test {

namespace asio = boost::asio;

TEST(SpawnDetachedTest, EscapedExceptionIsLoggedAndCancellationIsNot)
{
    LogCapture capture{"info"};
    log::ScopedDefault scoped{capture.pipeline()};
    asio::thread_pool pool{1};

    runtime::spawn_detached(
        pool.get_executor(),
        []() -> asio::awaitable<void> {
            throw std::runtime_error("queue file vanished");
            // Not reached; it makes the lambda a coroutine, so the exception is thrown inside the
            // task and not while the argument is evaluated.
            co_return;
        }(),
        "queue advance listener");
    runtime::spawn_detached(
        pool.get_executor(),
        []() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
            timer.cancel(); // the wait below ends with operation_aborted, as a cancelled task's wait does
            co_await timer.async_wait(asio::use_awaitable);
        }(),
        "cancelled task");
    // Waits for both tasks, so the captured lines are complete when they are read.
    pool.join();

    auto const lines = capture.lines();
    ASSERT_EQ(lines.size(), 1U) << "a cancelled task ends quietly";
    EXPECT_NE(lines[0].find("ERROR"), std::string::npos);
    EXPECT_NE(lines[0].find("Background task 'queue advance listener' failed"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("queue file vanished"), std::string::npos) << lines[0];
}

} // namespace corvantile::test
