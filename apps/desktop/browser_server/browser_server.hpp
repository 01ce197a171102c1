#pragma once

// The browser integration server: a small HTTP and WebSocket server on 127.0.0.1 through which the companion
// browser extension checks that the program runs, reads and controls downloads, follows their progress and hands
// links and detected media to the page's dialogs. Its routes and messages are written down in
// docs/browser-api.md.
//
// LIFE
//   The shell starts it once, after the core-event forwarder, and waits only for the bind. The port is read once
//   from the settings (`browser_integration_port`); a later change takes effect at the next start of the program.
//   When the port cannot be bound, the failure is logged and kept for the page to show (ServerStatus), and the
//   rest of the program runs on without the server; there is no retry. An accept that fails (no file descriptors left,
//   for one) is tried again after a pause that grows from 0.1 s to 1 s while it keeps failing; each kind of failure is
//   logged once per run of failures. In the program, serving lasts as long as the runtime. A server whose task is
//   cancelled (the benchmark harness on SIGINT, tests) closes its listener, cancels its open connections and WebSocket
//   sessions and returns once they have ended.
//
// Thread safety: the server runs on the runtime's worker threads, each connection on a strand of its own.

#include "apps/desktop/browser_server/server_status.hpp"
#include "apps/desktop/host/host.hpp"
#include "apps/desktop/state.hpp"
#include "core/core.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvantile::desktop::browser {

struct BrowserServer
{
    std::weak_ptr<host::Host> app;
    core::Core core;
    std::uint16_t port = 0; // 0: the system picks a free port
};

// Called once the listener is bound, with the port it got.
using ListeningFn = std::function<void(std::uint16_t bound_port)>;

// Binds 127.0.0.1:port and serves until the awaiting coroutine is cancelled; the error of binding when it cannot.
[[nodiscard]] boost::asio::awaitable<boost::system::result<void>> start_server(BrowserServer server,
                                                                               ListeningFn on_listening = {});

// The shell's start of the server: reads the port from the core in `slot` and binds it, records the outcome in
// `status` (a failure is also logged), and leaves the serving to a background task on the runtime. Ends at once,
// silently, when the slot holds no core.
[[nodiscard]] boost::asio::awaitable<void> start_browser_server(std::weak_ptr<host::Host> app,
                                                                std::shared_ptr<CoreSlot> slot,
                                                                std::shared_ptr<ServerStatus> status);

} // namespace corvantile::desktop::browser
