#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace corvantile::runtime {

// Clock: the time source of everything that measures or waits (rate limiter, progress ticks, retry delays, the
// queue scheduler). Production code uses SystemClock; tests use a manual clock whose sleeps end only when the
// test advances it.
//
// Thread safety: implementations may be called from any thread.
class Clock
{
public:
    using Duration = std::chrono::nanoseconds;
    using MonotonicTime = std::chrono::time_point<std::chrono::steady_clock, Duration>;
    using UtcTime = std::chrono::time_point<std::chrono::system_clock, Duration>;

    Clock() = default;
    Clock(Clock const&) = delete;
    Clock& operator=(Clock const&) = delete;
    Clock(Clock&&) = delete;
    Clock& operator=(Clock&&) = delete;
    virtual ~Clock() = default;

    [[nodiscard]] virtual MonotonicTime now() const = 0;
    [[nodiscard]] virtual UtcTime utc_now() const = 0;

    // Completes once now() has reached `deadline`; throws boost::system::system_error(operation_aborted)
    // when the awaiting coroutine is cancelled first.
    virtual boost::asio::awaitable<void> sleep_until(MonotonicTime deadline) = 0;

    boost::asio::awaitable<void> sleep_for(Duration duration) { return sleep_until(now() + duration); }
};

// The operating system's clocks and Asio timers.
class SystemClock final : public Clock
{
public:
    SystemClock() = default;

    [[nodiscard]] MonotonicTime now() const override;
    [[nodiscard]] UtcTime utc_now() const override;
    boost::asio::awaitable<void> sleep_until(MonotonicTime deadline) override;
};

// The process's one SystemClock.
[[nodiscard]] Clock& system_clock() noexcept;

} // namespace corvantile::runtime
