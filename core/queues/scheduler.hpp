#pragma once

#include "types/queue.hpp"
#include "types/time_of_day.hpp"

#include <chrono>

namespace corvantile::core {

// Whether a schedule's time of day `at` matches the local time of day `now`: their difference, truncated toward
// zero to whole seconds, is 30 s or less either way. Only times of day are compared, so nothing wraps around
// midnight: 23:59:50 does not match 00:00:10.
[[nodiscard]] bool schedule_time_matches(types::TimeOfDay at, std::chrono::nanoseconds now) noexcept;

// The weekday of a local date, as schedules name it.
[[nodiscard]] types::Weekday schedule_weekday(std::chrono::weekday day) noexcept;

} // namespace corvantile::core
