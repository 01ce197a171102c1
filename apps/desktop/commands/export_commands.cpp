#include "apps/desktop/commands/export_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<CommandResult<Answer>> export_data(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto text = co_await lease->core().export_data();
    if (!text) {
        co_return core_failure(text.error());
    }
    co_return text_answer(*text);
}
boost::asio::awaitable<CommandResult<Answer>> import_data(CommandContext const& context, ImportDataArgs args)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    if (auto imported = co_await lease->core().import_data(std::move(args.data)); !imported) {
        co_return core_failure(imported.error());
    }
    co_return null_answer();
}

} // namespace corvantile::desktop
