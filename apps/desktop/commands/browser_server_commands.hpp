#pragma once

// The command that tells the page how the browser integration server's start went.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

// Whether the server is running, on which port, and why not: the start as the shell recorded it.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> get_browser_server_status(CommandContext const& context,
                                                                                      NoArgs args);

} // namespace corvantile::desktop
