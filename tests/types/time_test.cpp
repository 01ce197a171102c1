#include "types/time.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvantile::test {
namespace {

using namespace std::chrono;
using types::UtcTime;

// 2025-03-04T05:06:07Z
auto const Base = sys_days{year{2025} / 3 / 4} + hours{5} + minutes{6} + seconds{7};

UtcTime at(std::uint32_t nanosecond)
{
    return UtcTime::from_parts(Base, nanosecond);
}

TEST(UtcTime, WritesAFractionOnlyWhenThereIsOneWithTheFewestExactDigits)
{
    EXPECT_EQ(format_utc_time(at(0)), "2025-03-04T05:06:07Z");
    EXPECT_EQ(format_utc_time(at(500'000'000)), "2025-03-04T05:06:07.500Z");
    EXPECT_EQ(format_utc_time(at(123'456'000)), "2025-03-04T05:06:07.123456Z");
    EXPECT_EQ(format_utc_time(at(123'456'700)), "2025-03-04T05:06:07.123456700Z");
    EXPECT_EQ(format_utc_time(at(1)), "2025-03-04T05:06:07.000000001Z");
    EXPECT_EQ(format_utc_time_for_row(at(500'000'000)), "2025-03-04T05:06:07.500+00:00");
    EXPECT_EQ(format_utc_time(UtcTime{}), "1970-01-01T00:00:00Z");
}

struct ReadCase
{
    char const* text;
    char const* utc;
};

TEST(UtcTime, ReadsAnyOffsetAndTheRowFormsAsUtc)
{
    auto const cases = std::vector<ReadCase>{
        {"2025-01-01T10:00:00+02:00", "2025-01-01T08:00:00Z"},
        {"2025-01-01T00:30:00+01:00", "2024-12-31T23:30:00Z"},
        {"2025-01-01T10:00:00-05:30", "2025-01-01T15:30:00Z"},
        {"2025-03-04T05:06:07Z", "2025-03-04T05:06:07Z"},
        {"2025-03-04t05:06:07z", "2025-03-04T05:06:07Z"},
        {"2025-03-04 05:06:07+00:00", "2025-03-04T05:06:07Z"},
        {"2025-03-04T05:06:07.5Z", "2025-03-04T05:06:07.500Z"},
        {"2025-03-04T05:06:07.1234567891Z", "2025-03-04T05:06:07.123456789Z"},
        {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00Z"},
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
        {"2016-12-31T23:59:60.25Z", "2016-12-31T23:59:60.250Z"},
    };
    for (auto const& [text, utc] : cases) {
        auto const time = types::parse_utc_time(text);
        ASSERT_TRUE(time.has_value()) << text << ": " << time.error().message;
        EXPECT_EQ(format_utc_time(*time), utc) << text;
    }
}

struct RejectCase
{
    char const* text;
    char const* message;
};

TEST(UtcTime, RefusesOtherTextsWithTheParsersMessage)
{
    auto const cases = std::vector<RejectCase>{
        {"", "premature end of input"},
        {"2025-01-01T10:00:00", "premature end of input"}, // as SQLite's datetime() writes it
        {"2025-01-01 10:00:00", "premature end of input"},
        {"2025-01-01T10:00Z", "input contains invalid characters"},
        {"2025/01/01T10:00:00Z", "input contains invalid characters"},
        {"25-01-01T10:00:00Z", "input contains invalid characters"},
        {"2025-01-01T10:00:00.Z", "input contains invalid characters"},
        {"2025-01-01T10:00:00+0200", "input contains invalid characters"},
        {"2025-13-01T00:00:00Z", "input is out of range"},
        {"2023-02-29T00:00:00Z", "input is out of range"},
        {"2025-01-01T24:00:00Z", "input is out of range"},
        {"2025-01-01T10:00:00+24:00", "input is out of range"},
        {"2025-01-01T10:00:00Z ", "trailing input"},
    };
    for (auto const& [text, message] : cases) {
        auto const time = types::parse_utc_time(text);
        ASSERT_FALSE(time.has_value()) << text;
        EXPECT_EQ(time.error().message, message) << text;
    }
}

TEST(UtcTime, RowTextsSortInTimeOrder)
{
    auto const times = std::vector<UtcTime>{at(0), at(5), at(500'000'000), UtcTime::from_parts(Base + seconds{1}, 0),
                                            UtcTime::from_parts(Base - hours{24 * 400}, 999'999'999)};
    auto texts = std::vector<std::string>{};
    for (auto const& time : times) {
        texts.push_back(format_utc_time_for_row(time));
    }
    auto sorted_times = times;
    std::sort(sorted_times.begin(), sorted_times.end());
    std::sort(texts.begin(), texts.end());
    for (auto i = std::size_t{0}; i < times.size(); ++i) {
        EXPECT_EQ(texts[i], format_utc_time_for_row(sorted_times[i]));
    }
}

TEST(UtcTime, NowHasHundredNanosecondResolution)
{
    auto const before = system_clock::now();
    auto const now = types::utc_now();
    EXPECT_EQ(now.nanosecond() % 100, 0U);
    EXPECT_GE(now.to_sys() + microseconds{1}, before);
}

TEST(UtcTime, SystemClockConversionSaturatesInsteadOfOverflowing)
{
    auto const far = types::parse_utc_time("9999-12-31T23:59:59Z");
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ(far->to_sys(), UtcTime::Nanoseconds::max());
    auto const round_trip = UtcTime::from_sys(UtcTime::Nanoseconds{Base} + nanoseconds{42});
    EXPECT_EQ(round_trip, at(42));
    EXPECT_EQ(UtcTime::from_sys(round_trip.to_sys()), round_trip);
}

} // namespace
} // namespace corvantile::test
