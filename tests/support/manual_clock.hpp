#pragma once

#include "core/runtime/clock.hpp"
#include "core/runtime/wait_list.hpp"

#include <mutex>

namespace corvantile::test {

// ManualClock: a Clock that moves only when the test advances it. Sleeps complete when an advance reaches their
// deadline, earliest deadline first; nothing ever waits for real time.
//
// Thread safety: every member may be called from any thread.
class ManualClock final : public runtime::Clock
{
public:
    // Starts at an arbitrary fixed point, so tests do not depend on the machine's time.
    explicit ManualClock(UtcTime utc_start = UtcTime{std::chrono::seconds(1'700'000'000)});

    [[nodiscard]] MonotonicTime now() const override;
    [[nodiscard]] UtcTime utc_now() const override;
    boost::asio::awaitable<void> sleep_until(MonotonicTime deadline) override;

    // Moves both clocks forward and wakes the sleeps whose deadline has been reached.
    void advance(Duration by);
    // Sets the wall clock alone (a user changing the system time); sleeps are not affected.
    void set_utc(UtcTime utc);
    [[nodiscard]] std::size_t sleepers() const;

private:
    mutable std::mutex mutex_;
    MonotonicTime now_;
    UtcTime utc_;
    runtime::detail::WaitList sleepers_{mutex_};
};

} // namespace corvantile::test
