#pragma once

#include "core/runtime/clock.hpp"

#include <chrono>
#include <memory>
#include <string_view>

namespace corvantile::runtime {

// A reading of the wall clock in one time zone.
struct LocalTime
{
    std::chrono::local_days date;
    std::chrono::nanoseconds time_of_day{}; // since local midnight, below 24 h
    std::chrono::seconds utc_offset{};      // local time minus UTC

    [[nodiscard]] std::chrono::weekday weekday() const noexcept { return std::chrono::weekday{date}; }
};

// TimeZone: turns a UTC moment into the local date and time of day, daylight saving time included. Together with
// a Clock it is the local-time source of the weekly schedules: the program passes the machine's zone, tests a
// fixed offset or a named zone.
//
// Thread safety: implementations may be called from any thread.
class TimeZone
{
public:
    TimeZone() = default;
    TimeZone(TimeZone const&) = delete;
    TimeZone& operator=(TimeZone const&) = delete;
    TimeZone(TimeZone&&) = delete;
    TimeZone& operator=(TimeZone&&) = delete;
    virtual ~TimeZone() = default;

    // Local time minus UTC at `at`.
    [[nodiscard]] virtual std::chrono::seconds utc_offset(Clock::UtcTime at) const = 0;

    [[nodiscard]] LocalTime local_time(Clock::UtcTime at) const;
};

// A zone that is always `offset` ahead of UTC (behind for a negative one), without daylight saving time.
[[nodiscard]] std::shared_ptr<TimeZone const> fixed_offset_zone(std::chrono::seconds offset);

// A zone of the tz database by its name ("Europe/Berlin"), from ICU's copy of it; nullptr for an unknown name.
[[nodiscard]] std::shared_ptr<TimeZone const> named_time_zone(std::string_view name);

// The machine's zone, looked up again at every reading: a change of the zone takes effect at the next one.
[[nodiscard]] std::shared_ptr<TimeZone const> system_time_zone();

} // namespace corvantile::runtime
