#pragma once

#include "core/engine/download_control.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/runtime/clock.hpp"
#include "types/core_event.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvantile::engine {

// What one download's progress reporter is given when its task starts it.
struct ProgressReporterContext
{
    types::Uuid id;
    std::optional<std::uint64_t> total; // the size known at the start; a size learnt later does not reach it
    std::shared_ptr<DownloadControl> control;
    runtime::Broadcast<types::CoreEvent> events;
    runtime::Clock* clock;
    // Stores the byte count in the download's row; its outcome is ignored.
    std::function<boost::asio::awaitable<void>(std::uint64_t downloaded)> save_progress;
};

// Runs one download's progress reporter until the cancel flag is found set: every 500 ms a DownloadProgress event
// with the smoothed speed and time left, and every 5 s or more a save of the byte count. While the pause flag is
// set it only restarts its measurement. The download task ends it by setting the cancel flag.
boost::asio::awaitable<void> run_progress_reporter(ProgressReporterContext context);

} // namespace corvantile::engine
