#include "core/engine/rate_limiter.hpp"
#include "core/engine/rate_limits.hpp"

#include "tests/support/manual_clock.hpp"
#include "tests/support/run_async.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace corvantile::test {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using engine::RateLimiter;

namespace {

auto constexpr MaxU64 = std::numeric_limits<std::uint64_t>::max();

class RateLimiterTest : public ::testing::Test
{
protected:
    asio::io_context io;
    ManualClock clock;

    template<class T>
    T run(asio::awaitable<T> task)
    {
        return run_async(io, std::move(task));
    }

    RateLimiter::Snapshot snapshot(RateLimiter const& limiter) { return run(limiter.snapshot()); }

    // Starts `acquire(bytes)` and advances the clock in `step`s until it returns. Returns the manual time it took
    // and checks that no single sleep was longer than `step` (each advance wakes every sleep it reaches).
    template<class Limiter>
    std::chrono::nanoseconds time_to_acquire(Limiter const& limiter,
                                             std::uint64_t bytes,
                                             std::chrono::nanoseconds step = 50ms,
                                             std::chrono::nanoseconds give_up = 1000s)
    {
        return times_to_acquire<Limiter>({&limiter}, bytes, step, give_up).back();
    }

    // Starts `acquire(bytes)` on each limiter at once and advances the clock in `step`s until all have returned.
    // Returns the manual time each took, in the order of `limiters`.
    template<class Limiter>
    std::vector<std::chrono::nanoseconds> times_to_acquire(std::vector<Limiter const*> const& limiters,
                                                           std::uint64_t bytes,
                                                           std::chrono::nanoseconds step = 50ms,
                                                           std::chrono::nanoseconds give_up = 1000s)
    {
        auto const start = clock.now();
        auto taken = std::vector<std::optional<std::chrono::nanoseconds>>(limiters.size());
        // No captures: the closure is gone before the coroutine ends, its parameters live in the coroutine.
        auto acquire = [](Limiter const* limiter, std::uint64_t n, ManualClock* time,
                          runtime::Clock::MonotonicTime begin,
                          std::optional<std::chrono::nanoseconds>* result) -> asio::awaitable<void> {
            co_await limiter->acquire(n);
            *result = time->now() - begin;
        };
        for (std::size_t i = 0; i < limiters.size(); ++i) {
            asio::co_spawn(io, acquire(limiters[i], bytes, &clock, start, &taken[i]), asio::detached);
        }
        auto all_done = [&taken] { return std::ranges::all_of(taken, [](auto const& t) { return t.has_value(); }); };
        settle();
        while (!all_done() && clock.now() - start < give_up) {
            clock.advance(step);
            settle();
        }
        auto times = std::vector<std::chrono::nanoseconds>{};
        for (auto const& t : taken) {
            EXPECT_TRUE(t) << "acquire(" << bytes << ") never returned";
            times.push_back(t.value_or(clock.now() - start));
        }
        return times;
    }

    void settle()
    {
        io.restart();
        io.poll();
    }
};

} // namespace

TEST_F(RateLimiterTest, NewBucketStartsFullThenPacesInStepsOfAtMost50ms)
{
    auto const limiter = RateLimiter::create(clock, 1000);
    EXPECT_EQ(time_to_acquire(limiter, 1000), 0ns);
    // 500 bytes at 1000 B/s: ten sleeps of 50 ms, each refilling 50 tokens.
    EXPECT_EQ(time_to_acquire(limiter, 500, 50ms), 500ms);
    // With 10 ms advances it still ends at 500 ms: no sleep may be longer than 50 ms.
    EXPECT_EQ(time_to_acquire(limiter, 500, 10ms), 500ms);
}

TEST_F(RateLimiterTest, RefillsCloserThan1msApartAddNothingAndKeepTheOlderRefillTime)
{
    auto const limiter = RateLimiter::create(clock, 1000);
    run(limiter.acquire(1000));
    auto const before = snapshot(limiter);
    clock.advance(1ms); // not strictly more than 1 ms
    run(limiter.acquire(0));
    auto const after = snapshot(limiter);
    EXPECT_EQ(after.tokens, 0.0);
    EXPECT_EQ(after.last_refill, before.last_refill);

    clock.advance(1ms); // 2 ms since the last refill: both intervals count now
    run(limiter.acquire(0));
    EXPECT_DOUBLE_EQ(snapshot(limiter).tokens, 2.0);
}

TEST_F(RateLimiterTest, LongIdleFillsTheBucketToCapacityAndNoMore)
{
    auto const limiter = RateLimiter::create(clock, 4096);
    run(limiter.acquire(4096));
    clock.advance(1h);
    run(limiter.acquire(0));
    EXPECT_EQ(snapshot(limiter).tokens, 4096.0);
}

TEST_F(RateLimiterTest, SetLimitTable)
{
    struct Case
    {
        char const* name;
        std::uint64_t initial;     // 0 = start unlimited
        std::uint64_t spend_first; // tokens taken before the change
        std::uint64_t new_limit;
        bool unlimited;
        std::uint64_t capacity;
        double tokens;
    };
    Case const cases[] = {
        {"zero makes it unlimited", 1000, 0, 0, true, MaxU64, std::numeric_limits<double>::max()},
        {"max makes it unlimited", 1000, 0, MaxU64, true, MaxU64, std::numeric_limits<double>::max()},
        {"unlimited to a limit gives a full bucket", 0, 0, 5000, false, 5000, 5000.0},
        {"lowering cuts the tokens", 10000, 0, 2000, false, 2000, 2000.0},
        {"raising keeps the tokens", 2000, 500, 10000, false, 10000, 1500.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const limiter = c.initial == 0 ? RateLimiter::unlimited(clock) : RateLimiter::create(clock, c.initial);
        run(limiter.acquire(c.spend_first));
        auto const refill_before = snapshot(limiter).last_refill;
        run(limiter.set_limit(c.new_limit));
        auto const s = snapshot(limiter);
        EXPECT_EQ(s.unlimited, c.unlimited);
        EXPECT_EQ(limiter.is_unlimited(), c.unlimited) << "acquire's lock-free check follows the bucket";
        EXPECT_LE(limiter.steady_grant_bytes(), s.capacity) << "a reader's step never asks for more than the bucket";
        EXPECT_EQ(s.capacity, c.capacity);
        EXPECT_EQ(s.bytes_per_sec, c.capacity);
        EXPECT_EQ(s.tokens, c.tokens);
        EXPECT_EQ(s.last_refill, refill_before);
    }
}

TEST_F(RateLimiterTest, RaisedLimitRefillsUpToTheNewCapacity)
{
    auto const limiter = RateLimiter::create(clock, 2000);
    run(limiter.set_limit(10000));
    clock.advance(10s);
    run(limiter.acquire(0));
    EXPECT_EQ(snapshot(limiter).tokens, 10000.0);
}

TEST_F(RateLimiterTest, UnlimitedGrantsAnySizeAtOnceAndChangesNothing)
{
    auto const limiter = RateLimiter::unlimited(clock);
    auto const before = snapshot(limiter);
    EXPECT_EQ(time_to_acquire(limiter, MaxU64), 0ns);
    auto const after = snapshot(limiter);
    EXPECT_EQ(after.tokens, before.tokens);
    EXPECT_EQ(after.last_refill, before.last_refill);
}

TEST_F(RateLimiterTest, ZeroBytesNeverWaitsOnAnEmptyBucket)
{
    auto const limiter = RateLimiter::create(clock, 100);
    run(limiter.acquire(100));
    EXPECT_EQ(time_to_acquire(limiter, 0), 0ns);
}

TEST_F(RateLimiterTest, RequestAboveCapacityIsServedInPieces)
{
    // A 16 KiB chunk under a 1000 B/s limit: the full bucket pays the first 1000 bytes, the rest at the rate.
    auto const limiter = RateLimiter::create(clock, 1000);
    EXPECT_EQ(time_to_acquire(limiter, 16384, 50ms), 15400ms);
}

TEST_F(RateLimiterTest, LoweringTheLimitUnderAWaitingLargeRequestStillEnds)
{
    auto const limiter = RateLimiter::create(clock, 100000);
    run(limiter.acquire(100000)); // empty bucket
    bool done = false;
    auto acquire = [&]() -> asio::awaitable<void> {
        co_await limiter.acquire(50000);
        done = true;
    };
    asio::co_spawn(io, acquire(), asio::detached);
    settle();
    run(limiter.set_limit(1000));
    auto const start = clock.now();
    while (!done && clock.now() - start < 100s) {
        clock.advance(50ms);
        settle();
    }
    EXPECT_TRUE(done);
    // 50000 bytes at the new 1000 B/s, in pieces of at most the new capacity.
    EXPECT_NEAR(std::chrono::duration<double>(clock.now() - start).count(), 50.0, 0.2);
}

// Own and global buckets together: whichever is lower sets the pace, whichever order they are charged in.
TEST_F(RateLimiterTest, OwnAndGlobalBucketsGrantAtTheLowerOfTheirRates)
{
    struct Case
    {
        char const* name;
        std::uint64_t own;
        std::uint64_t global;
        std::uint64_t steady_grant;
    };
    for (auto const& c : {Case{"own lower", 1000, 4000, 1000}, Case{"global lower", 4000, 1000, 1000},
                          Case{"both high", 800'000, 400'000, 50'000}}) {
        SCOPED_TRACE(c.name);
        auto const limits = engine::RateLimits{.own = RateLimiter::create(clock, c.own),
                                               .global = RateLimiter::create(clock, c.global)};
        auto const lower = std::min(c.own, c.global);
        EXPECT_FALSE(limits.is_unlimited());
        EXPECT_EQ(limits.steady_grant_bytes(), c.steady_grant);
        EXPECT_EQ(time_to_acquire(limits, lower), 0ns) << "both start full";
        // Half a second's worth at the lower rate takes half a second.
        EXPECT_EQ(time_to_acquire(limits, lower / 2), 500ms);
    }
}

TEST_F(RateLimiterTest, TransfersWithoutLimitsOfTheirOwnShareTheGlobalRate)
{
    auto const global = RateLimiter::create(clock, 1000);
    run(global.acquire(1000)); // spend the full bucket it starts with
    auto const first = engine::RateLimits{.own = RateLimiter::unlimited(clock), .global = global};
    auto const second = engine::RateLimits{.own = RateLimiter::unlimited(clock), .global = global};
    auto const streaming = engine::RateLimits{.global = global};
    auto const times = times_to_acquire<engine::RateLimits>({&first, &second, &streaming}, 500);
    // 1500 bytes at 1000 B/s together: the last of the three ends after 1.5 s, not after 0.5 s.
    EXPECT_EQ(*std::ranges::max_element(times), 1500ms);
}

TEST_F(RateLimiterTest, NoLimitAnywhereGrantsWithoutTouchingABucket)
{
    auto const global = RateLimiter::unlimited(clock);
    auto const limits = engine::RateLimits{.own = RateLimiter::unlimited(clock), .global = global};
    EXPECT_TRUE(limits.is_unlimited());
    EXPECT_EQ(limits.steady_grant_bytes(), MaxU64);
    EXPECT_FALSE((engine::RateLimits{.own = RateLimiter::unlimited(clock), .global = RateLimiter::create(clock, 1)}
                      .is_unlimited()));
}

TEST_F(RateLimiterTest, ARaisedGlobalLimitReachesAWaitingRequestAtItsNextGrant)
{
    auto const global = RateLimiter::create(clock, 1000);
    run(global.acquire(1000));
    auto const limits = engine::RateLimits{.own = RateLimiter::unlimited(clock), .global = global};
    bool done = false;
    auto acquire = [&]() -> asio::awaitable<void> {
        co_await limits.acquire(1000);
        done = true;
    };
    asio::co_spawn(io, acquire(), asio::detached);
    auto const start = clock.now();
    for (auto i = 0; i < 4; ++i) {
        clock.advance(50ms);
        settle();
    }
    run(global.set_limit(4000)); // 200 of 1000 bytes refilled by now; the other 800 take 200 ms at 4000 B/s
    while (!done && clock.now() - start < 10s) {
        clock.advance(50ms);
        settle();
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(clock.now() - start, 400ms) << "at the old rate it would have taken 1 s";
}

} // namespace corvantile::test
