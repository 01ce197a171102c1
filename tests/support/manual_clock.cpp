/*
 * Keeps a monotonic and a wall time that change only by explicit calls, and parks sleepers in a
 * wait list that shares the clock's mutex.
 */
#include "tests/support/manual_clock.hpp"

#include <boost/system/system_error.hpp>

namespace corvantile::test {

namespace {

using Tag = runtime::detail::WaitList::Tag;

// The raw tick count keeps the order of deadlines, so tags compare like the times they stand for.
Tag tag_of(runtime::Clock::MonotonicTime time)
{
    return static_cast<Tag>(time.time_since_epoch().count());
}

} // namespace

ManualClock::ManualClock(UtcTime utc_start)
    : now_(std::chrono::hours(1))
    , utc_(utc_start)
{}

runtime::Clock::MonotonicTime ManualClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

runtime::Clock::UtcTime ManualClock::utc_now() const
{
    std::lock_guard lock(mutex_);
    return utc_;
}

boost::asio::awaitable<void> ManualClock::sleep_until(MonotonicTime deadline)
{
    // A deadline equal to the current time already counts as reached. An error from the wait
    // surfaces as an exception in the sleeping coroutine.
    if (auto const ec = co_await sleepers_.wait(tag_of(deadline), [this, deadline] { return deadline <= now_; })) {
        throw boost::system::system_error(ec);
    }
}

void ManualClock::advance(Duration by)
{
    // Holds the shared mutex while both times move and sleepers are chosen.
    auto lock = runtime::detail::WaitList::Lock{sleepers_};
    now_ += by;
    utc_ += by;
    auto const reached = tag_of(now_);
    sleepers_.wake_if(lock, [reached](Tag deadline) { return deadline <= reached; });
}

void ManualClock::set_utc(UtcTime utc)
{
    std::lock_guard lock(mutex_);
    utc_ = utc;
}

std::size_t ManualClock::sleepers() const
{
    std::lock_guard lock(mutex_);
    return sleepers_.size();
}

} // namespace corvantile::test
