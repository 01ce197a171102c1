/*
 * Checks how a download is divided into segments, whose first and last bytes are both inclusive.
 * plan_segments weighs range support, size and the wanted count, while split_segments is also
 * called directly to pin down its arithmetic and its own limits. A shared helper walks a plan from
 * start to end to show that it has no gap or overlap.
 */
#include "core/engine/segment_plan.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace corvantile::test {
namespace {

using engine::plan_segments;
using engine::split_segments;
using types::Segment;

auto constexpr MiB = std::uint64_t{1024 * 1024};
auto constexpr Open = Segment::OpenEnd;

// Every plan covers 0 .. size - 1 exactly once, in index order, with no empty segment.
void expect_covers(std::vector<Segment> const& segments, std::uint64_t size)
{
    // `next` is the first byte not covered so far. As ends are inclusive, each segment must start
    // at the previous end + 1, and the last step must land on the size.
    auto next = std::uint64_t{0};
    for (auto i = std::size_t{0}; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].index, i);
        EXPECT_EQ(segments[i].start, next);
        EXPECT_GE(segments[i].end, segments[i].start);
        EXPECT_EQ(segments[i].downloaded, 0U);
        EXPECT_FALSE(segments[i].complete);
        next = segments[i].end + 1;
    }
    EXPECT_EQ(next, size);
}

TEST(SegmentPlanTest, SplitGivesTheRemainderToTheLastSegment)
{
    // 10,000,001 / 4 rounds down to 2,500,000, so the last segment takes 2,500,001 bytes.
    auto const segments = split_segments(10'000'001, 4);
    EXPECT_EQ(segments, (std::vector<Segment>{{0, 0, 2'499'999, 0, false},
                                              {1, 2'500'000, 4'999'999, 0, false},
                                              {2, 5'000'000, 7'499'999, 0, false},
                                              {3, 7'500'000, 10'000'000, 0, false}}));
}

TEST(SegmentPlanTest, PlanTable)
{
    struct Case
    {
        char const* name;
        bool ranges;
        std::optional<std::uint64_t> size;
        std::uint32_t count;
        std::size_t segments;
        std::uint64_t first_end;
    };
    // first_end reveals the length of a segment: (MiB + 1) / 4 rounds down to MiB / 4. A size of 0
    // is planned like an unknown one.
    Case const cases[] = {
        {"exactly 1 MiB is not split", true, MiB, 4, 1, MiB - 1},
        {"one byte more is", true, MiB + 1, 4, 4, MiB / 4 - 1},
        {"no ranges, one segment", false, 50 * MiB, 4, 1, 50 * MiB - 1},
        {"a count of 1, one segment", true, 50 * MiB, 1, 1, 50 * MiB - 1},
        {"no size, open end", true, std::nullopt, 4, 1, Open},
        {"size 0, open end", true, 0, 4, 1, Open},
        {"a count of 100 is clamped to 64", true, 64 * MiB, 100, 64, MiB - 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const plan = plan_segments(c.ranges, c.size, c.count);
        // A wrong count ends the test here, before front() could be called on an empty plan.
        ASSERT_EQ(plan.size(), c.segments);
        EXPECT_EQ(plan.front().end, c.first_end);
        // An open-ended plan has no size to cover, so it is left out.
        if (c.size && *c.size > 0) {
            expect_covers(plan, *c.size);
        }
    }
}

TEST(SegmentPlanTest, SplitNeverMakesEmptySegments)
{
    // Called directly, the count is clamped to the size too, so no segment is empty.
    expect_covers(split_segments(2 * MiB + 3, std::numeric_limits<std::uint32_t>::max()), 2 * MiB + 3);
    EXPECT_EQ(split_segments(2 * MiB, 1000).size(), 64U);
    // 100 bytes are below the 1 MiB limit, so the count of 4 has no effect.
    EXPECT_EQ(split_segments(100, 4), (std::vector<Segment>{{0, 0, 99, 0, false}}));
    // Without a size the direct call ends its segment at 0, whereas plan_segments gives an open
    // end.
    EXPECT_EQ(split_segments(std::nullopt, 4), (std::vector<Segment>{{0, 0, 0, 0, false}}));
}

} // namespace
} // namespace corvantile::test
