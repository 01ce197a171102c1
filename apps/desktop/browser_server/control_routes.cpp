/*
 * Three handlers that differ only in the core method they hand to one shared coroutine. It parses
 * the identifier, awaits that method and reports either failure in the same reply shape as
 * success, so a new action of this kind needs only another member pointer.
 */
#include "apps/desktop/browser_server/control_routes.hpp"

#include "apps/desktop/browser_server/api_response.hpp"
#include "types/uuid.hpp"

namespace corvantile::desktop::browser {

namespace {

using CoreOperation = boost::asio::awaitable<types::Result<void>> (core::Core::*)(types::Uuid) const;

// `state` is held by reference and `id` as a view across the suspension, and the handlers return
// this awaitable without awaiting it. Both must therefore outlive the await in the caller.
boost::asio::awaitable<RouteReply> control(ServerState const& state, std::string_view id, CoreOperation operation)
{
    auto const parsed = types::parse_uuid(id);
    if (!parsed) {
        co_return reply_of(api_failure(std::string{InvalidDownloadIdMessage}));
    }
    auto const done = co_await (state.core.*operation)(*parsed);
    if (!done) {
        co_return reply_of(api_failure(types::to_string(done.error())));
    }
    co_return reply_of(ApiResponse{});
}

} // namespace

boost::asio::awaitable<RouteReply>
handle_pause_download(ServerState const& state, RouteRequest const& /*request*/, std::string_view id)
{
    return control(state, id, &core::Core::pause_download);
}

boost::asio::awaitable<RouteReply>
handle_resume_download(ServerState const& state, RouteRequest const& /*request*/, std::string_view id)
{
    return control(state, id, &core::Core::resume_download);
}

boost::asio::awaitable<RouteReply>
handle_cancel_download(ServerState const& state, RouteRequest const& /*request*/, std::string_view id)
{
    return control(state, id, &core::Core::cancel_download);
}

} // namespace corvantile::desktop::browser
