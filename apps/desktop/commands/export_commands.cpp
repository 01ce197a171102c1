/*
 * Gathers downloads, queues and settings from one leased core into a single document text, and
 * hands such a text back to the core for import. Both commands hold their lease until the core's
 * work is done.
 */
#include "apps/desktop/commands/export_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "apps/desktop/commands/export_document.hpp"
#include "core/core_parts.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<CommandResult<Answer>> export_data(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const& core = lease->core();
    auto downloads = co_await core.get_downloads();
    if (!downloads) {
        co_return core_failure(downloads.error());
    }
    auto const queues = co_await core.parts().queue_manager->list_queues();
    auto settings = co_await core.get_settings();
    // Downloads and settings are moved in because nothing here needs them afterwards; the queues
    // are const and passed as they are.
    auto text = export_document(std::move(*downloads), queues, std::move(settings));
    if (!text) {
        co_return core_failure(types::CoreError::Serialization{text.error().message});
    }
    // Unlike the download list, the document is wrapped as a JSON string, so the page receives
    // text and not an object.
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
