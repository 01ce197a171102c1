/*
 * Answers two window commands: one hands the requested URL to the dialog opener while holding the
 * window host, the other refuses outright.
 */
#include "apps/desktop/commands/dialog_commands.hpp"

#include "apps/desktop/download_dialog.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<CommandResult<Answer>> show_add_download_popup(CommandContext const& context,
                                                                      ShowAddDownloadPopupArgs args)
{
    // The lock comes back empty once the host is gone; otherwise this local pointer keeps it alive
    // until the dialog call has returned.
    auto const app = context.app.lock();
    if (!app) {
        co_return CommandError{std::string{NoWindowsMessage}}; // the window host is going away
    }
    auto const opened = open_download_dialog(*app, args.url);
    if (!opened) {
        co_return opened.error();
    }
    co_return null_answer();
}

boost::asio::awaitable<CommandResult<Answer>> open_devtools(CommandContext const& /*context*/, NoArgs /*args*/)
{
    co_return CommandError{std::string{DevToolsMessage}};
}

} // namespace corvantile::desktop
