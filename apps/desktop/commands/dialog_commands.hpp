#pragma once

// The window commands: the new-download dialog, and the developer tools that release builds do not offer.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

#include <string_view>

namespace corvantile::desktop {

inline auto constexpr DevToolsMessage = std::string_view{"DevTools not available in release builds"};

// Brings the window forward and opens the new-download dialog, with `url` when given (open_download_dialog).
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> show_add_download_popup(CommandContext const& context,
                                                                                    ShowAddDownloadPopupArgs args);

// Always fails with DevToolsMessage; the web view's developer tools are never opened.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> open_devtools(CommandContext const& context, NoArgs args);

} // namespace corvantile::desktop
