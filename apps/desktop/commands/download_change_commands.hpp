#pragma once

// The commands that change or remove stored downloads.

#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"
#include "apps/desktop/commands/command_result.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

// Changes a download's own speed limit (stored first, and the running rate at once), then its category, folder
// and queue in one save. A running download's later saves keep these changes, and its file goes to the new
// folder. Nothing moves on disk and nothing is announced.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> update_download(CommandContext const& context,
                                                                            UpdateDownloadArgs args);

// Cancels the download (announced), waits for its run to end, deletes its finished file when asked and it is
// completed, removes its part files and the emptied scratch folders, deletes the record and announces the
// removal. An identifier without a record is no error.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> delete_download(CommandContext const& context,
                                                                            DeleteDownloadArgs args);

// Cancels every running download (announced) and waits for their runs to end, then deletes every record. No file
// is touched and the removals are not announced.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> clear_all_downloads(CommandContext const& context,
                                                                                NoArgs args);

} // namespace corvantile::desktop
