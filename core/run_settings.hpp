#pragma once

#include "core/core.hpp"
#include "core/downloads/download_manager.hpp"
#include "core/downloads/speed_limits.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::core {

// What a start of `download` runs with: `speed_limit`, the segment count of its plan (or the default segment
// count when it has none yet), the retry settings in force and the saved login for the URL its requests go to
// (the final URL when one is recorded).
[[nodiscard]] boost::asio::awaitable<RunSettings>
run_settings_for(Core const& core, types::Download const& download, SpeedLimit speed_limit);

// A new start of a stored streaming download: its link, name and cookies, the record used again, started at once
// with the default variant.
[[nodiscard]] MediaStartRequest media_restart_request(types::Download const& download);

} // namespace corvantile::core
