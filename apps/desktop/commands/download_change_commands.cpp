#include "apps/desktop/commands/download_change_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"

#include <optional>

namespace corvantile::desktop {

namespace {

// The category a text names: a download identifier text in any of its forms; any other text names none.
std::optional<types::Uuid> category_of(std::optional<std::string> const& text)
{
    if (!text) {
        return std::nullopt;
    }
    auto const parsed = types::parse_uuid(*text);
    return parsed ? std::optional{*parsed} : std::nullopt;
}

core::DownloadUpdate update_of(types::DownloadUpdates const& updates)
{
    auto update = core::DownloadUpdate{};
    if (updates.speed_limit) {
        update.speed_limit = core::OwnLimitChange{*updates.speed_limit};
    }
    if (updates.category_id) {
        update.category = core::CategoryChange{category_of(*updates.category_id)};
    }
    update.destination = updates.destination;
    update.queue_id = updates.queue_id;
    return update;
}

} // namespace

boost::asio::awaitable<CommandResult<Answer>> update_download(CommandContext const& context, UpdateDownloadArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    if (auto updated = co_await target->lease.core().update_download(target->id, update_of(args.updates)); !updated) {
        co_return core_failure(updated.error());
    }
    co_return null_answer();
}

boost::asio::awaitable<CommandResult<Answer>> delete_download(CommandContext const& context, DeleteDownloadArgs args)
{
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    if (auto deleted = co_await target->lease.core().delete_download(target->id, args.delete_file); !deleted) {
        co_return core_failure(deleted.error());
    }
    co_return null_answer();
}

boost::asio::awaitable<CommandResult<Answer>> clear_all_downloads(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    if (auto cleared = co_await lease->core().clear_all_downloads(); !cleared) {
        co_return core_failure(cleared.error());
    }
    co_return null_answer();
}

} // namespace corvantile::desktop
