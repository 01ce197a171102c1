#pragma once

#include "core/runtime/clock.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvantile::engine {

// ProgressMeter: the smoothed speed and time left of one download, fed one byte count per reporting cycle.
//
// MODEL
//   Each cycle yields a sample, the bytes since the previous cycle divided by the seconds since it. The mean of
//   the latest 10 samples is blended into the smoothed speed with a factor of 0.15, so a steady rate R reads
//   R * (1 - 0.85^n) after n cycles. A pause restarts the measurement from zero.
//
// Thread safety: one owner.
class ProgressMeter
{
public:
    struct Reading
    {
        std::uint64_t speed = 0;          // bytes per second, rounded down
        std::optional<std::uint64_t> eta; // whole seconds left; absent without a size or a speed
    };

    ProgressMeter(std::uint64_t bytes, runtime::Clock::MonotonicTime now) noexcept;

    // Forgets the samples and the speed and measures from here on (a paused cycle).
    void restart(std::uint64_t bytes, runtime::Clock::MonotonicTime now) noexcept;

    // Takes the cycle's sample and returns the new reading.
    Reading
    measure(std::uint64_t bytes, runtime::Clock::MonotonicTime now, std::optional<std::uint64_t> total) noexcept;

private:
    static auto constexpr SampleCount = std::size_t{10};
    static auto constexpr SmoothingFactor = 0.15;

    std::array<double, SampleCount> samples_{};
    std::size_t sample_count_ = 0;
    std::size_t next_sample_ = 0;
    std::uint64_t last_bytes_;
    runtime::Clock::MonotonicTime last_time_;
    double smoothed_ = 0.0;
};

} // namespace corvantile::engine
