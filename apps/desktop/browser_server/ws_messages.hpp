#pragma once

// What the WebSocket feed sends: one compact JSON text per forwarded core event, and the answer to a text ping.
//
// MESSAGES (keys in this order; a field without a value is left out, never written as null)
//   progress        type, id, downloaded, total (when known), speed, eta (when known)
//   status_changed  type, id, status, message (when the event carries an error text, also an empty one)
//   download_added  type, id, total (the size, when known), status, message (the file name)
//   error           type, message
// Every other event (segment progress, updates, removals, queue events, login demands) sends nothing.
//
// PING
//   A text message that is "ping" or "\"ping\"" once Unicode white space is trimmed from both ends is answered
//   with the text "\"pong\"". The comparison is exact: "PING" gets no answer.
//
// Thread safety: pure functions.

#include "types/core_event.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::desktop::browser {

inline auto constexpr PongText = std::string_view{"\"pong\""};

// The message for `event`, or nothing for a kind the feed does not pass on.
[[nodiscard]] std::optional<std::string> ws_event_message(types::CoreEvent const& event);

[[nodiscard]] bool is_ping_text(std::string_view text);

} // namespace corvantile::desktop::browser
