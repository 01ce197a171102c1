#pragma once

#include "core/runtime/clock.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>

namespace corvantile::engine {

// RateLimiter: the token bucket that caps the bytes per second one download writes, shared by its workers.
//
// MODEL
//   Tokens are bytes. The bucket holds at most `capacity` tokens, which always equals the rate, and is refilled
//   at `bytes_per_sec` from the time since the last refill (refills closer than 1 ms apart add nothing, so short
//   intervals are counted at the next one). A new limited bucket starts full. acquire() takes what it asks for
//   or sleeps for what is missing, at most 50 ms at a time, so a changed limit reaches waiting workers within
//   50 ms. A request above the capacity is served in pieces of at most the capacity at the moment each piece is
//   taken, so it always ends, also after the limit is lowered. The unlimited state grants everything at once.
//
// Thread safety: copies share one state behind an asynchronous mutex, held only for the arithmetic, never across
// a sleep. An unlimited bucket grants without taking the mutex, so the workers of a download without a limit
// never queue for it.
class RateLimiter
{
public:
    struct Snapshot
    {
        runtime::Clock::MonotonicTime last_refill{};
        std::uint64_t capacity = 0;
        double tokens = 0;
        std::uint64_t bytes_per_sec = 0;
        bool unlimited = false;
    };

    // A limited bucket that starts full. `bytes_per_sec` must be positive.
    static RateLimiter create(runtime::Clock& clock, std::uint64_t bytes_per_sec);
    static RateLimiter unlimited(runtime::Clock& clock);

    // 0 or the largest 64-bit value make the bucket unlimited; another value n sets the rate and capacity to n and
    // keeps at most n tokens.
    boost::asio::awaitable<void> set_limit(std::uint64_t bytes_per_sec) const;

    // Returns once `bytes` tokens have been taken, or at once when unlimited.
    boost::asio::awaitable<void> acquire(std::uint64_t bytes) const;

    // Whether acquire() would grant anything at once; a set_limit() running meanwhile may change that.
    [[nodiscard]] bool is_unlimited() const noexcept;

    // The most bytes a reader should ask for at once, so that a limited download moves in small even steps
    // instead of waiting for one large grant: an eighth of a second's worth of the rate, kept between 1 KiB and
    // 64 KiB and never above the bucket. Unlimited: the largest 64-bit value. Read without the mutex.
    [[nodiscard]] std::uint64_t steady_grant_bytes() const noexcept;

    [[nodiscard]] boost::asio::awaitable<Snapshot> snapshot() const;

private:
    struct State;
    explicit RateLimiter(std::shared_ptr<State> state) noexcept
        : state_(std::move(state))
    {}

    std::shared_ptr<State> state_;
};

} // namespace corvantile::engine
