/*
 * Checks, prints and reads times of day. parse_time_of_day accepts a looser layout than the
 * date-time reader: one-digit numbers pass, white space is skipped, and the seconds may be left
 * out. It builds its result through from_hms, and a leap second stays as second 59 plus an extra
 * 1'000'000'000 nanoseconds until format_time_of_day turns it back into 60.
 */
#include "types/time_of_day.hpp"

#include "types/time.hpp"
#include "types/time_scanner.hpp"

#include <fmt/format.h>

namespace corvantile::types {
namespace {

auto constexpr NanosecondsPerSecond = std::uint32_t{1'000'000'000};

} // namespace

std::optional<TimeOfDay>
TimeOfDay::from_hms(unsigned hour, unsigned minute, unsigned second, std::uint32_t nanosecond) noexcept
{
    // Second 60 itself is refused; a caller passes 59 with the extra nanoseconds, and that extra
    // is accepted in no second but 59.
    auto const leap = nanosecond >= NanosecondsPerSecond;
    if (hour > 23 || minute > 59 || second > 59 || nanosecond >= 2 * NanosecondsPerSecond || (leap && second != 59)) {
        return std::nullopt;
    }
    return TimeOfDay{static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute),
                     static_cast<std::uint8_t>(second), nanosecond};
}

std::string format_time_of_day(TimeOfDay time)
{
    auto const leap = time.nanosecond >= NanosecondsPerSecond;
    auto const nanosecond = leap ? time.nanosecond - NanosecondsPerSecond : time.nanosecond;
    return fmt::format("{:02}:{:02}:{:02}{}", time.hour, time.minute, time.second + (leap ? 1 : 0),
                       format_second_fraction(nanosecond));
}

ParseResult<TimeOfDay> parse_time_of_day(std::string_view text)
{
    auto scanner = TimeScanner{text};

    scanner.skip_white_space();
    auto const hour = scanner.number(1, 2, 23);
    if (!hour) {
        return hour.error();
    }
    scanner.skip_white_space();
    if (auto failure = scanner.expect(':')) {
        return *failure;
    }
    scanner.skip_white_space();
    auto const minute = scanner.number(1, 2, 59);
    if (!minute) {
        return minute.error();
    }

    // Without a second colon these zeros stand, so 7:05 reads as 07:05:00.
    auto second = std::uint32_t{0};
    auto nanosecond = std::uint32_t{0};
    scanner.skip_white_space();
    if (scanner.peek() == ':') {
        // Once the colon is there, the seconds must follow.
        (void)scanner.expect(':');
        scanner.skip_white_space();
        auto const seconds = scanner.number(1, 2, 60);
        if (!seconds) {
            return seconds.error();
        }
        second = *seconds;
        // No white space is skipped before the dot, so 7:05:30 .5 fails as trailing input.
        if (scanner.peek() == '.') {
            (void)scanner.expect('.');
            auto const fraction = scanner.fraction();
            if (!fraction) {
                return fraction.error();
            }
            nanosecond = *fraction;
        }
        scanner.skip_white_space();
    }
    if (!scanner.at_end()) {
        return TimeScanner::error(TimeScanner::TooLong);
    }

    if (second == 60) {
        second = 59;
        nanosecond += NanosecondsPerSecond;
    }
    // The limits given to the scanner and the step above keep each value in range, so from_hms
    // cannot return nullopt here.
    return *TimeOfDay::from_hms(*hour, *minute, second, nanosecond);
}

} // namespace corvantile::types
