/*
 * Checks the rules that turn stored limits into the rate a download runs at: a stored 0 or nothing
 * means unlimited, a download's own limit goes before its queue's, and a queue's limit reaches
 * only downloads without their own. The tests call the functions with plain values, so no download
 * runs.
 */
#include "core/downloads/speed_limits.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corvantile::test {

using core::LimitChange;

auto constexpr Largest = std::numeric_limits<std::uint64_t>::max();

TEST(SpeedLimits, StoredFormsBecomeOneUnlimited)
{
    EXPECT_EQ(core::speed_limit_of(std::nullopt), std::nullopt);
    EXPECT_EQ(core::speed_limit_of(0), std::nullopt) << "a stored 0 is unlimited";
    EXPECT_EQ(core::speed_limit_of(5'000), 5'000U);
    EXPECT_EQ(core::limiter_rate(std::nullopt), Largest) << "the limiter's unlimited";
    EXPECT_EQ(core::limiter_rate(5'000), 5'000U);
    // Both spellings of unlimited must compare equal, and moving to unlimited still counts as a
    // change of rate, unlike unchanged().
    EXPECT_EQ(LimitChange::to(0), LimitChange::to(std::nullopt));
    EXPECT_TRUE(LimitChange::to(std::nullopt).changes_rate());
    EXPECT_FALSE(LimitChange::unchanged().changes_rate());
}

TEST(SpeedLimits, OwnLimitThenQueueLimitThenNone)
{
    // The table below stores pointers to these queues, so they must outlive it.
    auto limited_queue = types::default_queue(types::utc_now());
    limited_queue.speed_limit = 100'000;
    auto const open_queue = types::default_queue(types::utc_now());
    auto zero_queue = types::default_queue(types::utc_now());
    zero_queue.speed_limit = 0;

    struct Case
    {
        char const* name;
        std::optional<std::uint64_t> own;
        types::Queue const* queue;
        core::SpeedLimit expected;
    };
    // Whether an own limit is present decides, not its value: 0 with a queue at 100'000 gives
    // unlimited, while std::nullopt gives 100'000.
    Case const cases[] = {
        {"an own 0 beats the queue's limit (unlimited)", 0, &limited_queue, std::nullopt},
        {"an own limit beats the queue's", 5'000, &limited_queue, 5'000},
        {"no own limit takes the queue's", std::nullopt, &limited_queue, 100'000},
        {"neither has one", std::nullopt, &open_queue, std::nullopt},
        {"a queue's 0 is unlimited", std::nullopt, &zero_queue, std::nullopt},
        {"a queue no longer known gives none", std::nullopt, nullptr, std::nullopt},
        {"an own limit without a known queue", 7, nullptr, 7},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(core::effective_speed_limit(c.own, c.queue), c.expected) << c.name;
    }
}

TEST(SpeedLimits, OnlyADownloadWithoutItsOwnLimitFollowsItsQueue)
{
    struct Case
    {
        char const* name;
        std::optional<std::uint64_t> own;
        std::optional<std::uint64_t> queue_limit;
        LimitChange expected;
    };
    // The last row takes unlimited from the queue as a real change, which must not be confused
    // with unchanged().
    Case const cases[] = {
        {"own limit kept", 5'000, 100'000, LimitChange::unchanged()},
        {"own 0 kept", 0, 100'000, LimitChange::unchanged()},
        {"the queue's limit taken", std::nullopt, 100'000, LimitChange::to(100'000)},
        {"the queue's unlimited taken", std::nullopt, std::nullopt, LimitChange::to(std::nullopt)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(core::follow_queue_limit(c.own, c.queue_limit), c.expected) << c.name;
    }
}

} // namespace corvantile::test
