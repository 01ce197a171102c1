#pragma once

#include "core/runtime/time_zone.hpp"
#include "types/queue.hpp"

#include <cstdint>
#include <optional>

namespace corvantile::core {

// Whole seconds from the local time `now` until the schedule next starts its queue: later today when today is one
// of its days and its start time is still ahead (strictly), otherwise on the first of its days in the next seven,
// today's weekday a week ahead included. None for a schedule that is off, has no start time or has no days.
[[nodiscard]] std::optional<std::int64_t> seconds_until_start(types::Schedule const& schedule,
                                                              runtime::LocalTime const& now);

} // namespace corvantile::core
