/*
 * Lists, saves and deletes logins through the core. Each body takes a lease first, returns early
 * with the error if there is none, then makes one core call and turns its result into JSON or
 * null; core errors go through core_failure.
 */
#include "apps/desktop/commands/credential_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "types/site_credential_json.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<CommandResult<Answer>> get_credentials(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const credentials = co_await lease->core().list_credentials();
    if (!credentials) {
        co_return core_failure(credentials.error());
    }
    co_return Answer{types::site_credentials_to_json(*credentials)};
}

boost::asio::awaitable<CommandResult<Answer>> save_credential(CommandContext const& context, CredentialArgs args)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    // The lease is a local of the coroutine and so is held until the save has finished. The
    // credential is moved out, so args.credential must not be read afterwards.
    auto const saved = co_await lease->core().save_credential(std::move(args.credential));
    if (!saved) {
        co_return core_failure(saved.error());
    }
    co_return Answer{types::site_credential_to_json(*saved)};
}

boost::asio::awaitable<CommandResult<Answer>> delete_credential(CommandContext const& context, IdArgs args)
{
    // An id that does not read ends the command before a lease is asked for.
    auto target = co_await get_core_for_id(*context.state, args.id);
    if (!target) {
        co_return target.error();
    }
    if (auto deleted = co_await target->lease.core().delete_credential(target->id); !deleted) {
        co_return core_failure(deleted.error());
    }
    co_return null_answer();
}

} // namespace corvantile::desktop
