#pragma once

// Moving the whole lasting state out and in as one JSON document: downloads, queues and settings (no logins).

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

// The document text (export_document.hpp), answered as one JSON string. Nothing is written to disk.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> export_data(CommandContext const& context, NoArgs args);

// Takes in an export document's text: its downloads, queue files and settings (Core::import_data). A text that
// is JSON but not an object imports nothing and answers null.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> import_data(CommandContext const& context,
                                                                        ImportDataArgs args);

} // namespace corvantile::desktop
