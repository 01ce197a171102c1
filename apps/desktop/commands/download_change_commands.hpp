#pragma once

// The commands that change or remove stored downloads.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

// Core::update_download; a category text that is no identifier names no category.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> update_download(CommandContext const& context,
                                                                            UpdateDownloadArgs args);

// Core::delete_download.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> delete_download(CommandContext const& context,
                                                                            DeleteDownloadArgs args);

// Core::clear_all_downloads.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> clear_all_downloads(CommandContext const& context,
                                                                                NoArgs args);

} // namespace corvantile::desktop
