/*
 * Checks by a table how a download's effective speed limit is chosen: its own limit first, then
 * its queue's, then none.
 */
#include "core/effective_limit.hpp"

#include <gtest/gtest.h>

namespace corvantile::test {

TEST(EffectiveSpeedLimit, OwnLimitThenQueueLimitThenNone)
{
    auto limited_queue = types::default_queue(types::utc_now());
    limited_queue.speed_limit = 100'000;
    auto const open_queue = types::default_queue(types::utc_now());

    struct Case
    {
        char const* name;
        std::optional<std::uint64_t> own;
        // Null stands for a queue that is no longer known.
        types::Queue const* queue;
        std::optional<std::uint64_t> expected;
    };
    // Only an absent own limit falls through to the queue. Zero is a value like any other and
    // wins: own 0 against 100'000 gives 0.
    Case const cases[] = {
        {"an own 0 beats the queue's limit (unlimited)", 0, &limited_queue, 0},
        {"an own limit beats the queue's", 5'000, &limited_queue, 5'000},
        {"no own limit takes the queue's", std::nullopt, &limited_queue, 100'000},
        {"neither has one", std::nullopt, &open_queue, std::nullopt},
        {"a queue no longer known gives none", std::nullopt, nullptr, std::nullopt},
        {"an own limit without a known queue", 7, nullptr, 7},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(core::effective_speed_limit(c.own, c.queue), c.expected) << c.name;
    }
}

} // namespace corvantile::test
