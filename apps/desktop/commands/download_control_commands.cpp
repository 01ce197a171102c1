/*
 * Turns the page's requests about stored downloads into calls on a leased core and its results
 * into answers. The list request serializes what the core returns, while the four steering
 * commands share one helper and differ only in the core member function they pass to it. Errors
 * from the core go through core_failure; a failed lease or identifier is returned as it came.
 */
#include "apps/desktop/commands/download_control_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "types/download_json.hpp"

namespace corvantile::desktop {

namespace {

using CoreOperation = boost::asio::awaitable<types::Result<void>> (core::Core::*)(types::Uuid) const;

// The common road of the commands that take one download: the identifier read first (the core is not asked for
// one that does not read), then the core, then its one operation.
boost::asio::awaitable<CommandResult<Answer>>
call_with_id(CommandContext const& context, std::string const& id_text, CoreOperation operation)
{
    // The target carries both the parsed identifier and the lease. It lives in this coroutine's
    // frame, so the lease is held until the awaited operation has ended.
    auto target = co_await get_core_for_id(*context.state, id_text);
    if (!target) {
        co_return target.error();
    }
    auto const id = target->id;
    if (auto done = co_await (target->lease.core().*operation)(id); !done) {
        co_return core_failure(done.error());
    }
    co_return null_answer();
}

} // namespace

boost::asio::awaitable<CommandResult<Answer>> get_downloads(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const downloads = co_await lease->core().get_downloads();
    if (!downloads) {
        co_return core_failure(downloads.error());
    }
    // The text is already JSON and becomes the answer as it is, without being quoted again. A
    // serializer error is wrapped as a CoreError first, so that it takes the same road as the
    // core's own errors.
    auto text = types::downloads_to_json(*downloads);
    if (!text) {
        co_return core_failure(types::CoreError::Serialization{text.error().message});
    }
    co_return Answer{std::move(*text)};
}

boost::asio::awaitable<CommandResult<Answer>> pause_download(CommandContext const& context, IdArgs args)
{
    co_return co_await call_with_id(context, args.id, &core::Core::pause_download);
}

boost::asio::awaitable<CommandResult<Answer>> resume_download(CommandContext const& context, IdArgs args)
{
    co_return co_await call_with_id(context, args.id, &core::Core::resume_download);
}

boost::asio::awaitable<CommandResult<Answer>> cancel_download(CommandContext const& context, IdArgs args)
{
    co_return co_await call_with_id(context, args.id, &core::Core::cancel_download);
}

boost::asio::awaitable<CommandResult<Answer>> retry_download(CommandContext const& context, IdArgs args)
{
    co_return co_await call_with_id(context, args.id, &core::Core::retry_download);
}

} // namespace corvantile::desktop
