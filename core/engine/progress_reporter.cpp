/*
 * Samples a download's shared byte counter on a timer, sends each reading out as an event and
 * saves the count at longer intervals. The flags and the counter in DownloadControl are its only
 * link to the running download.
 */
#include "core/engine/progress_reporter.hpp"

#include "core/engine/progress_meter.hpp"

#include <chrono>

namespace corvantile::engine {

namespace {

auto constexpr ProgressTick = std::chrono::milliseconds(500);
auto constexpr ProgressSaveInterval = std::chrono::seconds(5);

} // namespace

boost::asio::awaitable<void> run_progress_reporter(ProgressReporterContext context)
{
    auto& clock = *context.clock;
    auto& control = *context.control;
    ProgressMeter meter{control.byte_counter.load(), clock.now()};
    auto last_save = clock.now();

    // Read once per round, so a cancel that arrives during the sleep still lets that round finish.
    while (!control.cancel_flag.load()) {
        co_await clock.sleep_for(ProgressTick);
        if (control.pause_flag.load()) {
            // Otherwise the paused time would drag down the first sample after resuming.
            meter.restart(control.byte_counter.load(), clock.now());
            continue;
        }
        auto const now = clock.now();
        auto const current = control.byte_counter.load();
        auto const reading = meter.measure(current, now, context.total);
        context.events.send(
            types::event::DownloadProgress{context.id, current, context.total, reading.speed, reading.eta});

        if (auto const since_save = clock.now() - last_save; since_save >= ProgressSaveInterval) {
            co_await context.save_progress(current);
            // Taken after the save ends, so a slow save pushes the next one back.
            last_save = clock.now();
        }
    }
}

} // namespace corvantile::engine
