/*
 * Finds the handler for a request by walking a constant table and comparing paths segment by
 * segment. The first row that fits both path and method answers; rows that fit the path alone add
 * their method to a list, which decides between 405 and 404 at the end. Matching works on views
 * into the table and the request, so nothing is copied until an id is decoded.
 */
#include "apps/desktop/browser_server/routes.hpp"

#include "apps/desktop/browser_server/control_routes.hpp"
#include "apps/desktop/browser_server/dialog_routes.hpp"
#include "apps/desktop/browser_server/status_routes.hpp"
#include "core/url/percent_encoding.hpp"

#include <array>
#include <optional>
#include <string>

namespace corvantile::desktop::browser {

namespace {

auto constexpr IdSegment = std::string_view{":id"};

auto constexpr RouteTable = std::array{
    Route{"GET", "/ping", "handle_ping", handle_ping},
    Route{"POST", "/api/show-dialog", "handle_show_dialog", handle_show_dialog},
    Route{"POST", "/api/show-dialog/batch", "handle_show_dialog_batch", handle_show_dialog_batch},
    Route{"GET", "/api/status", "handle_status", handle_status},
    Route{"GET", "/api/queues", "handle_list_queues", handle_list_queues},
    Route{"GET", "/api/downloads", "handle_list_downloads", handle_list_downloads},
    Route{"POST", "/api/downloads/:id/pause", "handle_pause_download", handle_pause_download},
    Route{"POST", "/api/downloads/:id/resume", "handle_resume_download", handle_resume_download},
    Route{"POST", "/api/downloads/:id/cancel", "handle_cancel_download", handle_cancel_download},
    Route{"POST", "/api/media/download", "handle_media_download", handle_media_download},
    Route{"GET", WebSocketPath, "handle_ws", nullptr},
};

// The next segment of `path` (which starts with "/"), consumed; nothing when `path` is used up.
std::optional<std::string_view> take_segment(std::string_view& path)
{
    if (path.empty()) {
        return std::nullopt;
    }
    auto const end = path.find('/', 1);
    // Searching from 1 skips the leading slash: "/api/queues" yields "api" and leaves "/queues". A
    // trailing slash counts as one more, empty segment, so "/ping/" yields "ping" and then "", and
    // does not match "/ping".
    auto const segment = path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    path = end == std::string_view::npos ? std::string_view{} : path.substr(end);
    return segment;
}

// The segment matched by ":id" (empty when the pattern has none), or nothing when `path` does not match.
std::optional<std::string_view> match(std::string_view pattern, std::string_view path)
{
    auto id = std::string_view{};
    for (;;) {
        auto const expected = take_segment(pattern);
        auto const actual = take_segment(path);
        if (!expected || !actual) {
            // Both must run out in the same turn; a path that is longer or shorter than the
            // pattern is no match.
            return !expected && !actual ? std::optional{id} : std::nullopt;
        }
        // An empty segment falls through to the literal comparison and fails there, so
        // "/api/downloads//pause" matches no route.
        if (*expected == IdSegment && !actual->empty()) {
            id = *actual;
        } else if (*expected != *actual) {
            return std::nullopt;
        }
    }
}

} // namespace

std::span<Route const> routes() noexcept
{
    return RouteTable;
}

boost::asio::awaitable<RouteReply> route_request(ServerState const& state, RouteRequest const& request)
{
    auto allow = std::string{};
    for (auto const& route : RouteTable) {
        auto const id = match(route.path, request.path);
        // Tests whether the path matched, not whether there is an id: a match without ":id" holds
        // an empty view.
        if (!id) {
            continue;
        }
        // Has to precede the call below, which would otherwise go through a null handler.
        if (route.method == request.method && route.handler == nullptr) {
            co_return text_reply(426, "Upgrade Required"); // the WebSocket route without an upgrade
        }
        if (route.method == request.method) {
            // Decoded only after the path was split, so an id of "a%2Fb" stays one segment. The
            // local keeps the text alive while the handler is awaited.
            auto const decoded = url::percent_decode(*id);
            auto reply = co_await route.handler(state, request, decoded);
            co_return reply;
        }
        allow += allow.empty() ? route.method : "," + std::string{route.method};
    }
    // Still empty means that no row fitted the path, since each one that did has either answered
    // or added its method.
    if (allow.empty()) {
        co_return text_reply(404, "Not Found");
    }
    auto refusal = text_reply(405, "Method Not Allowed");
    refusal.allow = std::move(allow);
    co_return refusal;
}

boost::asio::awaitable<RouteReply>
handle_ping(ServerState const& /*state*/, RouteRequest const& /*request*/, std::string_view /*id*/)
{
    co_return text_reply(200, "pong");
}

} // namespace corvantile::desktop::browser
