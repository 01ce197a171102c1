#pragma once

// The WebSocket feed at /ws. Included only by the HTTP session: it brings in Beast.
//
// MODEL
//   A session runs three coroutines on its connection's strand: the read loop (the session itself), the writer
//   (the only one that writes to the connection) and the forwarder (core events to messages, ws_messages.hpp).
//   The read loop and the forwarder queue texts on a bounded outbound channel of 128; the writer sends them in
//   that order. A session starts with no snapshot: it passes on only events sent after it subscribed.
//
//   A client that stops reading blocks the writer; the channel fills and the forwarder waits for room while the
//   core's channel moves on. Once the session has fallen out of the core channel's window (its lag report), or
//   the texts it holds would pass 1 MiB (large events fill fewer than 128 places), it is closed with code 1013
//   (try again later) and the connection dropped if that close cannot be written within 5 s: the extension
//   reconnects and reads the lists again instead of listening to a silent feed.
//
//   The client only sends pings: a message over 64 KiB closes the session (1009) before it is buffered.
//
//   An upgraded session has no idle limit: the extension only listens. It ends when the client closes, the
//   connection breaks, or it is closed for lagging; the writer and forwarder end with it and queued texts are
//   dropped.

#include "apps/desktop/browser_server/server_state.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <optional>
#include <string>

namespace corvantile::desktop::browser {

// Completes the opening handshake of `request` on `stream` (naming `allowed_origin` in the CORS headers when
// there is one) and serves the session until it ends.
[[nodiscard]] boost::asio::awaitable<void>
handle_ws(boost::beast::tcp_stream stream,
          boost::beast::http::request<boost::beast::http::string_body> request,
          std::shared_ptr<ServerState const> state,
          std::optional<std::string> allowed_origin);

} // namespace corvantile::desktop::browser
