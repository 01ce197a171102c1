#pragma once

#include "types/parse_error.hpp"

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvantile::types {

// UtcTime: a UTC date-time to the nanosecond (creation, completion and last-use times).
//
// MODEL
//   Whole seconds since 1970-01-01T00:00:00Z plus a nanosecond part. A leap second (second 60) is held as
//   second 59 with a nanosecond part of one whole second or more, so ordering stays right and the text
//   form can show it again as second 60. Years 0000 to 9999 come from text; nothing else is special.
//
// TEXT FORMS
//   Written: YYYY-MM-DDTHH:MM:SS, then "." and 3, 6 or 9 digits only when the nanosecond part is not zero
//   (the fewest of the three that are exact), then "Z" in JSON or "+00:00" in database rows. Because every
//   written form has the same offset and a four-digit year, ordering the texts orders the times.
//   Read (one reader for JSON and rows): the same layout with "T", "t" or a space between date and time,
//   one or more fraction digits (the first nine count), and "Z", "z" or a signed HH:MM offset; the value is
//   converted to UTC.
class UtcTime
{
public:
    using Nanoseconds = std::chrono::sys_time<std::chrono::nanoseconds>;

    constexpr UtcTime() noexcept = default;

    // `nanosecond` below 2'000'000'000; one whole second or more only for a leap second.
    static constexpr UtcTime from_parts(std::chrono::sys_seconds seconds, std::uint32_t nanosecond) noexcept
    {
        auto time = UtcTime{};
        time.seconds_ = seconds;
        time.nanosecond_ = nanosecond;
        return time;
    }

    static constexpr UtcTime from_sys(Nanoseconds point) noexcept
    {
        auto const seconds = std::chrono::floor<std::chrono::seconds>(point);
        return from_parts(seconds, static_cast<std::uint32_t>((point - seconds).count()));
    }

    [[nodiscard]] constexpr std::chrono::sys_seconds seconds() const noexcept { return seconds_; }
    [[nodiscard]] constexpr std::uint32_t nanosecond() const noexcept { return nanosecond_; }

    // The same moment on the system clock (a leap second runs into the next second); saturates outside the
    // clock's range of about ±292 years around 1970.
    [[nodiscard]] Nanoseconds to_sys() const noexcept;

    friend constexpr auto operator<=>(UtcTime const&, UtcTime const&) noexcept = default;

private:
    std::chrono::sys_seconds seconds_{};
    std::uint32_t nanosecond_ = 0;
};

// The current UTC time, at 100-nanosecond resolution.
[[nodiscard]] UtcTime utc_now() noexcept;

// The JSON form, ending in "Z".
[[nodiscard]] std::string format_utc_time(UtcTime time);

// The database-row form, ending in "+00:00".
[[nodiscard]] std::string format_utc_time_for_row(UtcTime time);

[[nodiscard]] ParseResult<UtcTime> parse_utc_time(std::string_view text);

// The fraction of a second as "." and 3, 6 or 9 digits, the fewest that are exact; empty for 0.
// `nanosecond` below 1'000'000'000.
[[nodiscard]] std::string format_second_fraction(std::uint32_t nanosecond);

} // namespace corvantile::types
