/*
 * Answers from the recorded server start; when the context has no browser_server, it reports a
 * default ServerStart instead of failing.
 */
#include "apps/desktop/commands/browser_server_commands.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<CommandResult<Answer>> get_browser_server_status(CommandContext const& context, NoArgs /*args*/)
{
    auto const start = context.browser_server ? context.browser_server->read() : browser::ServerStart{};
    co_return Answer{browser::server_start_json(start)};
}

} // namespace corvantile::desktop
