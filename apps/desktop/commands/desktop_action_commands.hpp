#pragma once

// The commands that hand a path or a queue's finishing action to the desktop (platform::DesktopActions). None of
// them needs the core, and none waits for a program it starts.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

// Shows the path selected in its folder; a path that is gone is replaced by its parent folder, if that exists.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> show_in_folder(CommandContext const& context,
                                                                           PathArgs args);

// Opens a folder, creating it first when it is missing; for a file, the folder that holds it.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> open_folder(CommandContext const& context, PathArgs args);

// Opens a file with the desktop's default program for it; the path is not looked at first.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> open_file(CommandContext const& context, PathArgs args);

// Carries out a queue's finishing action, named by its exact word.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> execute_post_action(CommandContext const& context,
                                                                                ExecutePostActionArgs args);

} // namespace corvantile::desktop
