#pragma once

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/state.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string_view>

namespace corvantile::desktop {

inline auto constexpr CoreNotInitializedMessage = std::string_view{"Core not initialized"};

// The rule every command that needs the core follows: a lease on the core; "Core not initialized" when the slot
// holds none.
[[nodiscard]] boost::asio::awaitable<CommandResult<CoreLease>> get_core(AppState const& state);

// The stored record of download `id`; "Download not found: {}" without one.
[[nodiscard]] boost::asio::awaitable<CommandResult<types::Download>> load_download(core::Core const& core,
                                                                                   types::Uuid id);

// The identifier argument of a command and its lease on the core.
struct IdentifiedLease
{
    types::Uuid id;
    CoreLease lease;
};

// The road of the commands that take one identifier: the text read first (the core is not asked about one that
// does not read), then get_core().
[[nodiscard]] boost::asio::awaitable<CommandResult<IdentifiedLease>> get_core_for_id(AppState const& state,
                                                                                     std::string_view id_text);

} // namespace corvantile::desktop
