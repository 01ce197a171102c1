#pragma once

#include "core/runtime/clock.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::runtime {

// Interval: a periodic tick on a Clock. The first tick completes at once; tick n is due at start + n * period.
// Ticks that fell due while the owner was busy complete at once, one per call, until the schedule has caught
// up (burst catch-up); a tick never reports a time the clock has not reached.
//
// Thread safety: one coroutine at a time.
class Interval
{
public:
    Interval(Clock& clock, Clock::Duration period)
        : clock_(clock)
        , period_(period)
        , next_(clock.now())
    {}

    // Waits for the next due tick and returns when it was due.
    boost::asio::awaitable<Clock::MonotonicTime> tick();

    [[nodiscard]] Clock::Duration period() const noexcept { return period_; }

private:
    Clock& clock_;
    Clock::Duration period_;
    Clock::MonotonicTime next_;
};

} // namespace corvantile::runtime
