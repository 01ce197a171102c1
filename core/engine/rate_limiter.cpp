/*
 * Makes coroutines wait until a shared bucket of byte tokens can cover what they ask for.
 * acquire() locks, refills the bucket from the clock and takes a piece, or else works out a wait,
 * lets the lock go, sleeps and tries again. set_limit() changes the bucket under the same mutex
 * and then publishes two atomics from it, which is_unlimited() and steady_grant_bytes() read
 * without locking.
 */
#include "core/engine/rate_limiter.hpp"

#include "core/runtime/async_mutex.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

namespace corvantile::engine {

namespace {

auto constexpr MaxSleep = std::chrono::milliseconds(50);
auto constexpr MinRefillInterval = std::chrono::milliseconds(1);
auto constexpr UnlimitedRate = std::numeric_limits<std::uint64_t>::max();
auto constexpr UnlimitedTokens = std::numeric_limits<double>::max();
// Steps of an eighth of a second hide the grants in the progress reporter's 500 ms samples.
auto constexpr StepsPerSecond = std::uint64_t{8};
auto constexpr MinSteadyGrant = std::uint64_t{1024};
// Small enough for 16 steps a second at 1 MiB/s, large enough that higher limits cost few writes.
auto constexpr MaxSteadyGrant = std::uint64_t{64 * 1024};

// The division gives an even step, the clamp bounds it and the outer min keeps it within a tiny
// bucket: 100000 bytes/s gives 12500, 4000 gives 500 raised to 1024, and 600 gives 75, raised to
// 1024 and cut to 600.
std::uint64_t steady_grant_for(std::uint64_t bytes_per_sec) noexcept
{
    if (bytes_per_sec == UnlimitedRate) {
        return UnlimitedRate;
    }
    return std::min(bytes_per_sec, std::clamp(bytes_per_sec / StepsPerSecond, MinSteadyGrant, MaxSteadyGrant));
}

} // namespace

struct RateLimiter::State
{
    State(runtime::Clock& c, Snapshot s)
        : clock(c)
        , bucket(s)
        , unlimited(s.unlimited)
        , steady_grant(steady_grant_for(s.bytes_per_sec))
    {}

    // Borrowed: the clock must outlive every copy of the limiter that still uses it.
    runtime::Clock& clock;
    runtime::AsyncMutex mutex;
    Snapshot bucket; // guarded by `mutex`
    // bucket.unlimited, readable without the mutex: an unlimited bucket grants without locking.
    std::atomic<bool> unlimited;
    // steady_grant_for(bucket.bytes_per_sec), readable without the mutex.
    std::atomic<std::uint64_t> steady_grant;

    void refill(runtime::Clock::MonotonicTime now) noexcept
    {
        auto const elapsed =
            now > bucket.last_refill ? std::chrono::duration<double>(now - bucket.last_refill).count() : 0.0;
        // A skipped refill leaves last_refill alone, so no time is lost: a call 0.6 ms after it
        // adds nothing, and one at 1.2 ms adds the full 1.2 ms, 1200 tokens at 1000000 bytes/s.
        if (elapsed > std::chrono::duration<double>(MinRefillInterval).count()) {
            auto const rate = static_cast<double>(bucket.bytes_per_sec);
            bucket.tokens = std::min(bucket.tokens + rate * elapsed, static_cast<double>(bucket.capacity));
            bucket.last_refill = now;
        }
    }
};

RateLimiter RateLimiter::create(runtime::Clock& clock, std::uint64_t bytes_per_sec)
{
    return RateLimiter{std::make_shared<State>(
        clock, Snapshot{clock.now(), bytes_per_sec, static_cast<double>(bytes_per_sec), bytes_per_sec, false})};
}

RateLimiter RateLimiter::unlimited(runtime::Clock& clock)
{
    return RateLimiter{
        std::make_shared<State>(clock, Snapshot{clock.now(), UnlimitedRate, UnlimitedTokens, UnlimitedRate, true})};
}

boost::asio::awaitable<void> RateLimiter::set_limit(std::uint64_t bytes_per_sec) const
{
    auto guard = co_await state_->mutex.lock();
    auto& bucket = state_->bucket;
    if (bytes_per_sec == 0 || bytes_per_sec == UnlimitedRate) {
        bucket.capacity = bucket.bytes_per_sec = UnlimitedRate;
        bucket.tokens = UnlimitedTokens;
        bucket.unlimited = true;
        state_->unlimited.store(true, std::memory_order_relaxed);
    } else {
        bucket.capacity = bucket.bytes_per_sec = bytes_per_sec;
        // Tokens above a lowered limit are dropped, while a raised limit keeps the count and fills
        // the new room over time: 800 tokens become 500 at limit 500 and stay 800 at limit 2000.
        bucket.tokens = std::min(bucket.tokens, static_cast<double>(bytes_per_sec));
        bucket.unlimited = false;
        state_->unlimited.store(false, std::memory_order_relaxed);
    }
    state_->steady_grant.store(steady_grant_for(bucket.bytes_per_sec), std::memory_order_relaxed);
}

bool RateLimiter::is_unlimited() const noexcept
{
    return state_->unlimited.load(std::memory_order_relaxed);
}

std::uint64_t RateLimiter::steady_grant_bytes() const noexcept
{
    return state_->steady_grant.load(std::memory_order_relaxed);
}

boost::asio::awaitable<void> RateLimiter::acquire(std::uint64_t bytes) const
{
    if (is_unlimited()) {
        co_return;
    }
    auto remaining = bytes;
    for (;;) {
        std::chrono::nanoseconds wait{0};
        {
            auto guard = co_await state_->mutex.lock();
            auto& bucket = state_->bucket;
            // The limit may have been lifted while this call slept or queued for the lock; what
            // remains then needs no tokens.
            if (bucket.unlimited) {
                co_return;
            }
            state_->refill(state_->clock.now());
            // A piece never exceeds what the bucket can hold, or it could never be granted.
            auto const piece = static_cast<double>(std::min(remaining, bucket.capacity));
            if (bucket.tokens >= piece) {
                bucket.tokens -= piece;
                // With a capacity of 1000, acquire(2500) takes 1000, 1000 and 500, and gives up
                // the lock between pieces.
                remaining -= std::min(remaining, bucket.capacity);
                if (remaining == 0) {
                    co_return;
                }
                continue;
            }
            auto const now = state_->clock.now();
            // The piece is at most the capacity, which equals the rate, so this never exceeds one
            // second. With 400 tokens, a piece of 1000 and 2000 bytes/s it is 0.3 s, which the
            // next step cuts to 50 ms.
            auto const seconds = (piece - bucket.tokens) / static_cast<double>(bucket.bytes_per_sec);
            wait =
                std::min(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)),
                         std::chrono::nanoseconds(MaxSleep));
            // No refill can add anything before the refill interval has passed; waking earlier would only spin.
            wait = std::max(wait, bucket.last_refill + MinRefillInterval + std::chrono::nanoseconds(1) - now);
        }
        if (wait.count() > 0) {
            co_await state_->clock.sleep_for(wait);
        }
    }
}

boost::asio::awaitable<RateLimiter::Snapshot> RateLimiter::snapshot() const
{
    auto guard = co_await state_->mutex.lock();
    co_return state_->bucket;
}

} // namespace corvantile::engine
