#pragma once

// The read-only routes: GET /api/status, /api/queues and /api/downloads.
//
// Replies are compact JSON. /api/status answers a StatusResponse; the lists answer arrays of the records' direct
// forms (downloads newest first, with their segments). A download's cookies are never served: they are the
// user's sessions on other sites, and every download carries "cookies":null here. When the database cannot be
// read, /api/status and /api/downloads answer 500 with the error's display text as plain text, so that the
// extension does not take a failure for an empty list.

#include "apps/desktop/browser_server/route_reply.hpp"
#include "apps/desktop/browser_server/server_state.hpp"

#include <boost/asio/awaitable.hpp>

#include <string_view>

namespace corvantile::desktop::browser {

// The application's version as the status route reports it.
inline auto constexpr ServedAppVersion = std::string_view{"1.0.0"};
inline auto constexpr BrowserApiVersion = 1;

[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_status(ServerState const& state, RouteRequest const& request, std::string_view id);
[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_list_queues(ServerState const& state, RouteRequest const& request, std::string_view id);
[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_list_downloads(ServerState const& state, RouteRequest const& request, std::string_view id);

} // namespace corvantile::desktop::browser
