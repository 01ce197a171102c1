#pragma once

// The routes that pause, resume and cancel one download: POST /api/downloads/:id/{pause,resume,cancel}.
//
// `id` is the path segment, percent-decoded. Any text form of an identifier is taken (32 digits, hyphenated,
// hyphenated in braces, after "urn:uuid:"); anything else answers "Invalid download ID" without asking the
// core. A core failure answers its display text ("Download not found: {}"). Always 200 with an ApiResponse.

#include "apps/desktop/browser_server/route_reply.hpp"
#include "apps/desktop/browser_server/server_state.hpp"

#include <boost/asio/awaitable.hpp>

#include <string_view>

namespace corvantile::desktop::browser {

inline auto constexpr InvalidDownloadIdMessage = std::string_view{"Invalid download ID"};

[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_pause_download(ServerState const& state, RouteRequest const& request, std::string_view id);
[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_resume_download(ServerState const& state, RouteRequest const& request, std::string_view id);
[[nodiscard]] boost::asio::awaitable<RouteReply>
handle_cancel_download(ServerState const& state, RouteRequest const& request, std::string_view id);

} // namespace corvantile::desktop::browser
