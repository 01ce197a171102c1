/*
 * Formats and parses UTC date-times and converts them to the system clock. Both written forms go
 * through format_with_suffix and differ only in the suffix. parse_utc_time walks the text from
 * left to right with a TimeScanner, lets read_offset take the zone, then checks the calendar date
 * and shifts the result to UTC. A nanosecond part of one whole second or more marks a leap second,
 * so code that splits a time must test for it first.
 */
#include "types/time.hpp"

#include "types/time_scanner.hpp"

#include <fmt/format.h>

#include <limits>

namespace corvantile::types {
namespace {

auto constexpr NanosecondsPerSecond = std::uint32_t{1'000'000'000};

std::string format_with_suffix(UtcTime time, std::string_view suffix)
{
    using namespace std::chrono;
    // A leap second is unfolded here: second 59 with 1'500'000'000 nanoseconds is written as
    // 60.500.
    auto const leap = time.nanosecond() >= NanosecondsPerSecond;
    auto const nanosecond = leap ? time.nanosecond() - NanosecondsPerSecond : time.nanosecond();
    // floor rounds towards the past, so one second before 1970 falls on the previous day at
    // 23:59:59; truncation would leave a negative clock time.
    auto const days = floor<std::chrono::days>(time.seconds());
    auto const date = year_month_day{days};
    auto const clock = hh_mm_ss<seconds>{time.seconds() - days};
    auto const year = static_cast<int>(date.year());
    // An offset can push a parsed time out of the four-digit years; year -1 is written as -0001
    // and year 10000 as +10000.
    auto const year_text = (year >= 0 && year <= 9999) ? fmt::format("{:04}", year) : fmt::format("{:+05}", year);
    return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", year_text, static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()), clock.hours().count(), clock.minutes().count(),
                       clock.seconds().count() + (leap ? 1 : 0), format_second_fraction(nanosecond), suffix);
}

// Seconds east of UTC, from "Z", "z" or a signed HH:MM.
ParseResult<std::int32_t> read_offset(TimeScanner& scanner)
{
    auto const sign = scanner.expect_one_of("Zz+-");
    if (!sign) {
        return sign.error();
    }
    if (*sign == 'Z' || *sign == 'z') {
        return 0;
    }
    auto const hours = scanner.number(2, 2, 23);
    if (!hours) {
        return hours.error();
    }
    if (auto failure = scanner.expect(':')) {
        return *failure;
    }
    auto const minutes = scanner.number(2, 2, 59);
    if (!minutes) {
        return minutes.error();
    }
    auto const seconds = static_cast<std::int32_t>(*hours * 3600 + *minutes * 60);
    // +02:00 gives 7200 and -02:00 gives -7200; the caller subtracts this from the local time.
    return *sign == '-' ? -seconds : seconds;
}

} // namespace

UtcTime::Nanoseconds UtcTime::to_sys() const noexcept
{
    using Limits = std::numeric_limits<std::chrono::nanoseconds::rep>;
    // The margin of two seconds leaves room for the nanosecond part, which can be almost two
    // seconds in a leap second, so the sum below cannot overflow.
    auto constexpr MaxSeconds = Limits::max() / NanosecondsPerSecond - 2;
    auto constexpr MinSeconds = Limits::min() / NanosecondsPerSecond + 2;
    auto const count = seconds_.time_since_epoch().count();
    if (count > MaxSeconds) {
        return Nanoseconds::max();
    }
    if (count < MinSeconds) {
        return Nanoseconds::min();
    }
    return Nanoseconds{std::chrono::seconds{count}} + std::chrono::nanoseconds{nanosecond_};
}

UtcTime utc_now() noexcept
{
    auto const now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    return UtcTime::from_sys(std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(now));
}

std::string format_utc_time(UtcTime time)
{
    return format_with_suffix(time, "Z");
}

std::string format_utc_time_for_row(UtcTime time)
{
    return format_with_suffix(time, "+00:00");
}

std::string format_second_fraction(std::uint32_t nanosecond)
{
    if (nanosecond == 0) {
        return {};
    }
    if (nanosecond % 1'000'000 == 0) {
        return fmt::format(".{:03}", nanosecond / 1'000'000);
    }
    if (nanosecond % 1'000 == 0) {
        return fmt::format(".{:06}", nanosecond / 1'000);
    }
    return fmt::format(".{:09}", nanosecond);
}

ParseResult<UtcTime> parse_utc_time(std::string_view text)
{
    using namespace std::chrono;
    auto scanner = TimeScanner{text};
    auto failure = std::optional<ParseError>{};
    // After the first failure, read and literal do nothing more, so the fields can be read in a
    // row and the earliest error is the one returned.
    auto read = [&](std::size_t digits, std::uint32_t max_value) -> std::uint32_t {
        if (failure) {
            return 0;
        }
        auto value = scanner.number(digits, digits, max_value);
        if (!value) {
            failure = value.error();
            return 0;
        }
        return *value;
    };
    auto literal = [&](char c) {
        if (!failure) {
            failure = scanner.expect(c);
        }
    };

    auto const year = read(4, 9999);
    literal('-');
    auto const month = read(2, 12);
    literal('-');
    auto const day = read(2, 31);
    if (!failure) {
        if (auto separator = scanner.expect_one_of("Tt "); !separator) {
            failure = separator.error();
        }
    }
    auto const hour = read(2, 23);
    literal(':');
    auto const minute = read(2, 59);
    literal(':');
    auto const second = read(2, 60);
    if (failure) {
        return *failure;
    }

    auto nanosecond = std::uint32_t{0};
    // peek is empty at the end of the text and then equals no character, which leaves it to
    // read_offset to report the early end.
    if (scanner.peek() == '.') {
        (void)scanner.expect('.');
        auto fraction = scanner.fraction();
        if (!fraction) {
            return fraction.error();
        }
        nanosecond = *fraction;
    }
    auto const offset = read_offset(scanner);
    if (!offset) {
        return offset.error();
    }
    if (!scanner.at_end()) {
        return TimeScanner::error(TimeScanner::TooLong);
    }

    auto const date =
        year_month_day{std::chrono::year{static_cast<int>(year)}, std::chrono::month{month}, std::chrono::day{day}};
    // The scanner checks only upper limits, field by field, so month 00 and 30 February are caught
    // here.
    if (month == 0 || day == 0 || !date.ok()) {
        return TimeScanner::error(TimeScanner::OutOfRange);
    }
    // 23:59:60Z becomes 23:59:59 with 1'000'000'000 nanoseconds. Offsets are whole minutes, so the
    // second is still 59 after the shift to UTC.
    auto const leap = second == 60;
    auto const local = sys_days{date} + hours{hour} + minutes{minute} + seconds{leap ? 59 : second};
    return UtcTime::from_parts(local - seconds{*offset}, nanosecond + (leap ? NanosecondsPerSecond : 0));
}

} // namespace corvantile::types
