#pragma once

// Core event forwarding: every event of the core's channel reaches the page as a named event.
//
// MODEL
//   One receiver on the core's channel, subscribed while the core slot is read-locked, forwards each event in
//   channel order as the event of its kind ("download-progress", ...) with the message
//   {"payload":{...},"type":"DownloadProgress"}: both objects with their keys in ascending byte order at every
//   level, identifiers as hyphenated lower-case texts, absent values as null. An emit that fails is logged and
//   forwarding goes on; a lag report is logged and forwarding goes on with the oldest event still held; the
//   end of the channel ends forwarding.
//
// Subscribing is a step of its own so that start-up can subscribe before the core's background tasks send
// their first events; nothing sent before the subscription is ever forwarded.
//
// Thread safety: the forwarding coroutine is the only reader of its receiver; the host's emit() may be called
// from any thread.

#include "apps/desktop/host/host.hpp"
#include "apps/desktop/state.hpp"
#include "core/runtime/broadcast.hpp"
#include "types/core_event.hpp"
#include "types/json/json_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::desktop {

using CoreEventReceiver = runtime::BroadcastReceiver<types::CoreEvent>;

// "download-progress", "segment-progress", "download-status", "download-added", "download-updated",
// "download-removed", "queue-started", "queue-completed", "credential-required", "core-error".
[[nodiscard]] std::string_view ui_event_name(types::CoreEvent const& event) noexcept;

// The message's JSON text. Fails only for a download whose folder is not valid UTF-8.
[[nodiscard]] types::WriteResult<std::string> ui_event_message(types::CoreEvent const& event);

// A receiver of the core's events, or nothing when the slot holds no core.
[[nodiscard]] boost::asio::awaitable<std::optional<CoreEventReceiver>> subscribe_core_events(CoreSlot const& slot);

// Forwards until the channel closes.
[[nodiscard]] boost::asio::awaitable<void> forward_core_events(std::shared_ptr<host::Host> host,
                                                               CoreEventReceiver receiver);

} // namespace corvantile::desktop
