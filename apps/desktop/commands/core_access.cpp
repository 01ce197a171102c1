/*
 * Gives command bodies their way to the core: get_core takes a lease, load_download reads one
 * record and get_core_for_id joins reading an identifier to taking a lease. Failures come back as
 * command errors that a body can pass on unchanged.
 */
#include "apps/desktop/commands/core_access.hpp"

#include "apps/desktop/commands/identifier.hpp"

namespace corvantile::desktop {

// The state is held by reference across the wait, so it has to outlive the coroutine.
boost::asio::awaitable<CommandResult<CoreLease>> get_core(AppState const& state)
{
    auto lease = co_await state.core_slot()->lease();
    if (!lease) {
        co_return CommandError{std::string{CoreNotInitializedMessage}};
    }
    co_return std::move(*lease);
}

boost::asio::awaitable<CommandResult<types::Download>> load_download(core::Core const& core, types::Uuid id)
{
    auto loaded = co_await core.get_download(id);
    if (!loaded) {
        co_return core_failure(loaded.error());
    }
    co_return std::move(*loaded);
}

boost::asio::awaitable<CommandResult<IdentifiedLease>> get_core_for_id(AppState const& state, std::string_view id_text)
{
    auto const id = read_identifier(id_text);
    if (!id) {
        co_return id.error();
    }
    auto lease = co_await get_core(state);
    if (!lease) {
        co_return lease.error();
    }
    co_return IdentifiedLease{*id, std::move(*lease)};
}

} // namespace corvantile::desktop
