/*
 * Turns successive byte counts and times into a speed and a time left. Each measure() call
 * compares its arguments with those of the previous call, puts the resulting rate in a ring of
 * samples and blends their mean into the smoothed speed.
 */
#include "core/engine/progress_meter.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>

namespace corvantile::engine {

namespace {

// Truncates toward zero; negative gives 0 and anything past the largest 64-bit value gives that value.
std::uint64_t saturating_u64(double value) noexcept
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0 instead of
    // reaching the cast.
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 18446744073709551616.0) { // 2^64
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

} // namespace

ProgressMeter::ProgressMeter(std::uint64_t bytes, runtime::Clock::MonotonicTime now) noexcept
    : last_bytes_(bytes)
    , last_time_(now)
{}

void ProgressMeter::restart(std::uint64_t bytes, runtime::Clock::MonotonicTime now) noexcept
{
    last_bytes_ = bytes;
    last_time_ = now;
    sample_count_ = 0;
    next_sample_ = 0;
    smoothed_ = 0.0;
}

ProgressMeter::Reading ProgressMeter::measure(std::uint64_t bytes,
                                              runtime::Clock::MonotonicTime now,
                                              std::optional<std::uint64_t> total) noexcept
{
    // A clock that has not advanced gives a sample of 0 instead of a division by zero; a byte
    // count that fell counts as no gain, where the unsigned subtraction would wrap.
    auto const elapsed = now > last_time_ ? std::chrono::duration<double>(now - last_time_).count() : 0.0;
    auto const gained = bytes > last_bytes_ ? static_cast<double>(bytes - last_bytes_) : 0.0;
    samples_[next_sample_] = elapsed > 0.0 ? gained / elapsed : 0.0;
    next_sample_ = (next_sample_ + 1) % SampleCount;
    sample_count_ = std::min(sample_count_ + 1, SampleCount);

    // Until the ring is full, its valid samples fill the first sample_count_ slots.
    auto const sum =
        std::accumulate(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(sample_count_), 0.0);
    auto const mean = sum / static_cast<double>(sample_count_);
    // From zero, a steady 1000 bytes per second gives 150, then 277.5, reported as 277.
    smoothed_ = (1.0 - SmoothingFactor) * smoothed_ + SmoothingFactor * mean;

    last_bytes_ = bytes;
    last_time_ = now;

    auto const speed = saturating_u64(smoothed_);
    std::optional<std::uint64_t> eta;
    if (speed > 0 && total) {
        // With 600 bytes left at speed 250 this gives 2; a count past the total gives 0.
        eta = (*total > bytes ? *total - bytes : 0) / speed;
    }
    return Reading{speed, eta};
}

} // namespace corvantile::engine
