#pragma once

#include "core/runtime/time_zone.hpp"
#include "types/queue.hpp"
#include "types/time_of_day.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace corvantile::core {

struct Core;

// Whether a schedule's time of day `at` matches the local time of day `now`: their difference, truncated toward
// zero to whole seconds, is 30 s or less either way. Only times of day are compared, so nothing wraps around
// midnight: 23:59:50 does not match 00:00:10.
[[nodiscard]] bool schedule_time_matches(types::TimeOfDay at, std::chrono::nanoseconds now) noexcept;

// The weekday of a local date, as schedules name it.
[[nodiscard]] types::Weekday schedule_weekday(std::chrono::weekday day) noexcept;

// One pass of the queue scheduler over every queue at local time `now`: what each tick runs. A queue that does
// not run is started when its start time matches; one that runs (as read before any start of this pass) is
// stopped when its stop time matches: its downloads at work are paused, then it stops running.
boost::asio::awaitable<void> scheduler_pass(Core core, runtime::LocalTime now);

} // namespace corvantile::core
