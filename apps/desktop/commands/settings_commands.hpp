#pragma once

// The commands that read and replace the settings record: get_settings answers the live copy, update_settings
// stores a whole new record and then makes it live.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> get_settings(CommandContext const& context, NoArgs args);

// A failed save answers the core's error and leaves the stored row and the live copy as they were.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> update_settings(CommandContext const& context,
                                                                            UpdateSettingsArgs args);

} // namespace corvantile::desktop
