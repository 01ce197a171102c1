#pragma once

// One connection of the browser integration server. Included only by the server: it brings in Asio.
//
// MODEL
//   Requests are read one after the other (keep-alive), each with a time limit on its header (which is also how
//   long an idle connection is kept) and on its body, and a body of at most 2 MiB (413 beyond). Each request
//   then passes the access policy (access_policy.hpp): a foreign Host or a web page's Origin is answered 403,
//   without CORS headers, and the connection closed. A preflight from an extension is answered here; a
//   WebSocket upgrade of /ws becomes a WebSocket session (ws_session.hpp); everything else goes to the router.

#include "apps/desktop/browser_server/server_state.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>

namespace corvantile::desktop::browser {

[[nodiscard]] boost::asio::awaitable<void>
http_session(boost::asio::ip::tcp::socket socket, std::shared_ptr<ServerState const> state, std::uint16_t bound_port);

} // namespace corvantile::desktop::browser
