#pragma once

// get_start_notice: what start-up did that the user must be told of once the window shows. The page asks when it
// starts, so the notice waits for it however late the page is ready.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <optional>

namespace corvantile::desktop {

// {"damaged_database_kept_as": path} when start-up set a damaged database aside and started with an empty one;
// null otherwise. The same answer for the whole run.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> get_start_notice(CommandContext const& context,
                                                                             NoArgs args);

// The answer of get_start_notice for the kept database, or null without one.
[[nodiscard]] Answer start_notice_answer(std::optional<std::filesystem::path> const& damaged_database_kept_as);

} // namespace corvantile::desktop
