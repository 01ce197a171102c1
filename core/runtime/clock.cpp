/*
 * Reads the steady and system clocks at nanosecond resolution and suspends coroutines on an Asio
 * timer until a steady-clock deadline.
 */
#include "core/runtime/clock.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace corvantile::runtime {

Clock::MonotonicTime SystemClock::now() const
{
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

Clock::UtcTime SystemClock::utc_now() const
{
    return std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now());
}

boost::asio::awaitable<void> SystemClock::sleep_until(MonotonicTime deadline)
{
    // The expiry is an absolute time, so a deadline already in the past completes without a real
    // wait.
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, deadline);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

Clock& system_clock() noexcept
{
    static SystemClock clock;
    return clock;
}

} // namespace corvantile::runtime
