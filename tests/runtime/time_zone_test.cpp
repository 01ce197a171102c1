/*
 * Tests the conversion from UTC instants to local date, time of day and offset. One zone is looked
 * up by name and follows daylight saving time, the other has a fixed offset; a name without a zone
 * gives a null pointer.
 */
#include "core/runtime/time_zone.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

runtime::Clock::UtcTime utc(year_month_day date, hours hour, minutes minute = 0min)
{
    return runtime::Clock::UtcTime{sys_days{date} + hour + minute};
}

struct ZoneCase
{
    std::string label;
    runtime::Clock::UtcTime at;
    year_month_day date; // local
    nanoseconds time_of_day;
    seconds offset;
};

// Europe/Berlin keeps winter time (+1) until 2024-03-31 01:00 UTC and summer time (+2) from then on.
TEST(TimeZoneTest, ANamedZoneFollowsDaylightSavingTime)
{
    auto const berlin = runtime::named_time_zone("Europe/Berlin");
    ASSERT_NE(berlin, nullptr);
    // At 00:59 UTC the offset is still one hour, giving 01:59 local; one minute later it is two
    // hours, giving 03:00, so local times from 02:00 up to 03:00 do not occur that day. The last
    // case crosses midnight: 23:30 UTC plus two hours is 01:30 on the next date.
    auto const cases = std::vector<ZoneCase>{
        {"winter", utc(2024y / January / 15, 7h), 2024y / January / 15, 8h, 1h},
        {"summer", utc(2024y / July / 1, 6h), 2024y / July / 1, 8h, 2h},
        {"just before the change", utc(2024y / March / 31, 0h, 59min), 2024y / March / 31, 1h + 59min, 1h},
        {"at the change", utc(2024y / March / 31, 1h), 2024y / March / 31, 3h, 2h},
        {"the evening before in UTC", utc(2024y / June / 30, 23h, 30min), 2024y / July / 1, 1h + 30min, 2h},
    };
    for (auto const& c : cases) {
        auto const local = berlin->local_time(c.at);
        EXPECT_EQ(year_month_day{local.date}, c.date) << c.label;
        EXPECT_EQ(local.time_of_day, c.time_of_day) << c.label;
        EXPECT_EQ(local.utc_offset, c.offset) << c.label;
    }
}

TEST(TimeZoneTest, AFixedOffsetKeepsItsOffsetAndCanChangeTheDate)
{
    auto const behind = runtime::fixed_offset_zone(-5h);
    // 01:30:00.250 UTC on 2 July minus five hours is 20:30:00.250 on 1 July, a Monday; the extra
    // 250 ms show that fractions of a second are kept.
    auto const local = behind->local_time(utc(2024y / July / 2, 1h, 30min) + 250ms);
    EXPECT_EQ(year_month_day{local.date}, 2024y / July / 1);
    EXPECT_EQ(local.weekday(), Monday);
    EXPECT_EQ(local.time_of_day, 20h + 30min + 250ms);
    EXPECT_EQ(behind->utc_offset(utc(2024y / January / 1, 0h)), -5h) << "no daylight saving time";
}

TEST(TimeZoneTest, AnUnknownNameHasNoZone)
{
    EXPECT_EQ(runtime::named_time_zone("Mars/Olympus_Mons"), nullptr);
    EXPECT_EQ(runtime::named_time_zone(""), nullptr);
}

} // namespace

} // namespace corvantile::test
