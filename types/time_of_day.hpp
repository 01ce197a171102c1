#pragma once

#include "types/parse_error.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::types {

// TimeOfDay: a local time of day to the nanosecond (a schedule's start and stop times).
//
// MODEL
//   hour 0-23, minute 0-59, second 0-59 and nanosecond below 1'000'000'000, except in a leap second, which
//   is held as second 59 with a nanosecond part of one whole second or more (below 2'000'000'000).
//
// TEXT FORMS
//   Written: HH:MM:SS with two digits each, then "." and 3, 6 or 9 digits only when there is a fraction
//   (the fewest that are exact); a leap second shows as second 60.
//   Read: hour and minute as one or two digits, then optionally ":" and the second as one or two digits
//   (0-60, 60 being a leap second) with an optional "." and fraction digits (the first nine count). White
//   space may stand before each number, before each ":" and at the end. Failures carry one of the
//   messages "input is out of range", "input contains invalid characters", "premature end of input" or
//   "trailing input".
struct TimeOfDay
{
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t nanosecond = 0;

    // nullopt when a field is outside the model's ranges.
    [[nodiscard]] static std::optional<TimeOfDay>
    from_hms(unsigned hour, unsigned minute, unsigned second, std::uint32_t nanosecond = 0) noexcept;

    friend constexpr auto operator<=>(TimeOfDay const&, TimeOfDay const&) noexcept = default;
};

[[nodiscard]] std::string format_time_of_day(TimeOfDay time);

[[nodiscard]] ParseResult<TimeOfDay> parse_time_of_day(std::string_view text);

} // namespace corvantile::types
