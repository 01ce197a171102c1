/*
 * Answers whether start-up set a damaged database aside, with the JSON built apart from the core
 * access so that it needs no core.
 */
#include "apps/desktop/commands/start_notice_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"

#include <nlohmann/json.hpp>

namespace corvantile::desktop {

boost::asio::awaitable<CommandResult<Answer>> get_start_notice(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    co_return start_notice_answer(lease->core().damaged_database_kept_as());
}

Answer start_notice_answer(std::optional<std::filesystem::path> const& damaged_database_kept_as)
{
    if (!damaged_database_kept_as) {
        return null_answer();
    }
    // A path may hold bytes that are not valid UTF-8, on which a strict dump throws; replace
    // writes U+FFFD instead.
    return Answer{nlohmann::ordered_json{{"damaged_database_kept_as", damaged_database_kept_as->string()}}.dump(
        -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

} // namespace corvantile::desktop
