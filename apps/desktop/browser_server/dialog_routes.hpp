#pragma once

// The hand-over routes: POST /api/show-dialog, /api/show-dialog/batch and /api/media/download.
//
// None of them adds a download or asks the core anything. Each asks the page to open its new-download or batch
// dialog (dialog_payloads.hpp) and, once the event is handed over, brings the main window forward: shown,
// un-minimised and marked for the user's attention, but not focused, since the user is busy in the browser. A
// failed emit leaves the window alone and answers "Failed to open dialog: {}" (logged) or, for media, "Failed to
// open download dialog: {}" (not logged). An empty batch answers "No URLs provided"; a batch of more than
// MaxBatchDialogLinks links is refused with 413 before any event, since the dialog could not show them and each
// one would be held by the program and the page until the dialog closes.

#include "apps/desktop/browser_server/route_reply.hpp"
#include "apps/desktop/browser_server/server_state.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <string_view>

namespace corvantile::desktop::browser {

inline auto constexpr NoUrlsMessage = std::string_view{"No URLs provided"};
inline auto constexpr MaxBatchDialogLinks = std::size_t{10'000};

[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_show_dialog(ServerState const& state, RouteRequest const& request, std::string_view id);
[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_show_dialog_batch(ServerState const& state, RouteRequest const& request, std::string_view id);
[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_media_download(ServerState const& state, RouteRequest const& request, std::string_view id);

// Brings the window "main" forward without focusing it; nothing when there is no such window. Outcomes are
// ignored: the dialog has been asked for either way.
void show_main_window(host::Host& app);

} // namespace corvantile::desktop::browser
