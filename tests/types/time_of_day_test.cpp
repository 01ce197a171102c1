#include "types/time_of_day.hpp"

#include <gtest/gtest.h>

namespace corvantile::test {
namespace {

struct ReadCase
{
    char const* text;
    char const* written;
};

TEST(TimeOfDay, ReadsOneOrTwoDigitsWithOptionalSecondsAndWritesTwoDigitFields)
{
    auto const cases = std::vector<ReadCase>{
        {"9:05", "09:05:00"},
        {"09:05:30", "09:05:30"},
        {"0:0:0", "00:00:00"},
        {"09:05:30.5", "09:05:30.500"},
        {"09:05:30.000001", "09:05:30.000001"},
        {"09:05:30.1234567891", "09:05:30.123456789"},
        {"23:59:60", "23:59:60"},
        {"23:59:60.25", "23:59:60.250"},
        {" 9 : 05 : 30 ", "09:05:30"},
        {"9 :05\t", "09:05:00"},
    };
    for (auto const& [text, written] : cases) {
        auto const time = types::parse_time_of_day(text);
        ASSERT_TRUE(time.has_value()) << text << ": " << time.error().message;
        EXPECT_EQ(format_time_of_day(*time), written) << text;
    }
}

TEST(TimeOfDay, HoldsALeapSecondAsSecondFiftyNinePlusAWholeSecond)
{
    auto const leap = types::parse_time_of_day("23:59:60.5");
    ASSERT_TRUE(leap.has_value());
    EXPECT_EQ(leap->second, 59);
    EXPECT_EQ(leap->nanosecond, 1'500'000'000U);
    EXPECT_GT(*leap, *types::parse_time_of_day("23:59:59.9"));
}

struct RejectCase
{
    char const* text;
    char const* message;
};

TEST(TimeOfDay, RefusesOtherTextsWithTheExactMessages)
{
    auto const cases = std::vector<RejectCase>{
        {"24:00", "input is out of range"},
        {"9:60", "input is out of range"},
        {"9:05:61", "input is out of range"},
        {"09.05", "input contains invalid characters"},
        {"x9:05", "input contains invalid characters"},
        {"123:00", "input contains invalid characters"},
        {"09:05:30.x", "input contains invalid characters"},
        {"09:05:", "premature end of input"},
        {"", "premature end of input"},
        {"9", "premature end of input"},
        {"9:", "premature end of input"},
        {"09:05:30.", "premature end of input"},
        {"9:05x", "trailing input"},
        {"9:05:30 x", "trailing input"},
        {"9:005", "trailing input"},
    };
    for (auto const& [text, message] : cases) {
        auto const time = types::parse_time_of_day(text);
        ASSERT_FALSE(time.has_value()) << text;
        EXPECT_EQ(time.error().message, message) << text;
    }
}

} // namespace
} // namespace corvantile::test
