#pragma once

// The commands that read the stored downloads and steer single downloads: pause, resume, cancel and retry each
// hand one identifier to the core.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

// Every stored download with its segments, newest first.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> get_downloads(CommandContext const& context, NoArgs args);
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> pause_download(CommandContext const& context, IdArgs args);
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> resume_download(CommandContext const& context, IdArgs args);
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> cancel_download(CommandContext const& context, IdArgs args);
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> retry_download(CommandContext const& context, IdArgs args);

} // namespace corvantile::desktop
