#pragma once

// The router of the browser integration server: the routes in the order they are registered, and the dispatch
// of one request to its handler.
//
// A path matches a route when every segment matches; ":id" stands for exactly one non-empty segment, handed to
// the handler percent-decoded. A path of no route answers 404, a method its path does not serve 405 with the
// methods it does. GET /ws is listed for completeness: the HTTP layer upgrades it before routing.

#include "apps/desktop/browser_server/route_reply.hpp"
#include "apps/desktop/browser_server/server_state.hpp"

#include <boost/asio/awaitable.hpp>

#include <span>
#include <string_view>

namespace corvantile::desktop::browser {

inline auto constexpr WebSocketPath = std::string_view{"/ws"};

using RouteHandler = boost::asio::awaitable<RouteReply> (*)(ServerState const& state,
                                                            RouteRequest const& request,
                                                            std::string_view id);

struct Route
{
    std::string_view method;
    std::string_view path;
    std::string_view handler_name;
    RouteHandler handler; // null for the WebSocket route
};

[[nodiscard]] std::span<Route const> routes() noexcept;

[[nodiscard]] boost::asio::awaitable<RouteReply> route_request(ServerState const& state, RouteRequest const& request);

// GET /ping: "pong" as plain text.
[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_ping(ServerState const& state, RouteRequest const& request, std::string_view id);

} // namespace corvantile::desktop::browser
