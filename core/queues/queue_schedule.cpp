/*
 * Computes how many whole seconds remain until a schedule next starts its queue, from today's
 * remaining time or the nearest listed day within a week.
 */
#include "core/queues/queue_schedule.hpp"

#include "core/queues/scheduler.hpp"

#include <algorithm>
#include <chrono>

namespace corvantile::core {

namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

auto constexpr DaySeconds = std::int64_t{86'400};
auto constexpr DaysAhead = 7; // a week: the same weekday again comes last

std::chrono::nanoseconds since_midnight(types::TimeOfDay time)
{
    return std::chrono::hours{time.hour} + std::chrono::minutes{time.minute} + seconds{time.second} +
           std::chrono::nanoseconds{time.nanosecond};
}

bool listed(types::Schedule const& schedule, types::Weekday day)
{
    return std::find(schedule.days.begin(), schedule.days.end(), day) != schedule.days.end();
}

types::Weekday days_after(types::Weekday day, int count)
{
    // Relies on the weekday values running from 0 to 6 in day order: 5 plus 3 gives 8, which wraps
    // to 1.
    return static_cast<types::Weekday>((static_cast<int>(day) + count) % DaysAhead);
}

} // namespace

std::optional<std::int64_t> seconds_until_start(types::Schedule const& schedule, runtime::LocalTime const& now)
{
    if (!schedule.enabled || !schedule.start_time) {
        return std::nullopt;
    }
    auto const start = since_midnight(*schedule.start_time);
    auto const today = core::schedule_weekday(now.weekday());
    // Strictly later: at exactly 08:00:00 an 08:00 start counts as past, and if only today is
    // listed the answer is a full week, 604800.
    if (start > now.time_of_day && listed(schedule, today)) {
        return duration_cast<seconds>(start - now.time_of_day).count();
    }
    // The rest of today counted to 23:59:59 with its fraction dropped, then the last second of the day.
    auto const last_second = std::chrono::hours{23} + std::chrono::minutes{59} + seconds{59};
    auto const rest_of_today = duration_cast<seconds>(last_second - now.time_of_day).count() + 1;
    for (auto ahead = 1; ahead <= DaysAhead; ++ahead) {
        if (listed(schedule, days_after(today, ahead))) {
            // At 22:00:00 with an 08:00 start tomorrow: 7200 + 0 + 28800 = 36000, ten hours. If
            // only today's weekday is listed, `ahead` reaches 7 and six whole days are added.
            return rest_of_today + (ahead - 1) * DaySeconds + duration_cast<seconds>(start).count();
        }
    }
    return std::nullopt;
}

} // namespace corvantile::core
