/*
 * Hands out scheduled tick times, sleeping only while the next one is still ahead.
 */
#include "core/runtime/interval.hpp"

namespace corvantile::runtime {

boost::asio::awaitable<Clock::MonotonicTime> Interval::tick()
{
    auto const due = next_;
    if (clock_.now() < due) {
        co_await clock_.sleep_until(due);
    }
    // Stepping from `due` rather than now() keeps lateness out of the schedule.
    next_ = due + period_;
    co_return due;
}

} // namespace corvantile::runtime
