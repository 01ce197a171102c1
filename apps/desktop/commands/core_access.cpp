#include "apps/desktop/commands/core_access.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<CommandResult<CoreLease>> get_core(AppState const& state)
{
    auto slot = std::shared_ptr<CoreSlot const>{state.core_slot()};
    auto guard = co_await slot->lock.read();
    if (!slot->core) {
        co_return CommandError{std::string{CoreNotInitializedMessage}};
    }
    auto core = *slot->core;
    co_return CoreLease{std::move(slot), std::move(guard), std::move(core)};
}

} // namespace corvantile::desktop
