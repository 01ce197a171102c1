/*
 * Answers the read-only routes by awaiting the core and turning its records into JSON. The
 * handlers keep no state of their own; a failed read of the downloads becomes a 500 before any
 * JSON is built.
 */
#include "apps/desktop/browser_server/status_routes.hpp"

#include "core/core.hpp"
#include "types/download_json.hpp"
#include "types/json/json_text.hpp"
#include "types/queue_json.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace corvantile::desktop::browser {

namespace {

auto constexpr Features = std::array{std::string_view{"show-dialog"},    std::string_view{"show-dialog-batch"},
                                     std::string_view{"downloads"},      std::string_view{"download-control"},
                                     std::string_view{"media-download"}, std::string_view{"websocket"}};

// A download still waiting to start counts as active too: one Pending, two Downloading and one in
// another status give active_downloads 3.
bool is_active(types::Download const& download) noexcept
{
    return download.status == types::DownloadStatus::Pending || download.status == types::DownloadStatus::Downloading;
}

RouteReply failure_reply(std::string text)
{
    return text_reply(500, std::move(text));
}

} // namespace

boost::asio::awaitable<RouteReply>
handle_status(ServerState const& state, RouteRequest const& /*request*/, std::string_view /*id*/)
{
    auto const downloads = co_await state.core.get_downloads();
    if (!downloads) {
        co_return failure_reply(types::to_string(downloads.error()));
    }
    // Asked for only once the downloads were read, so a failure there answers without this call.
    // The list of queues comes back without an error case to check.
    auto const queues = co_await state.core.list_queues();
    auto status = types::json::OrderedJson::object();
    status["connected"] = true;
    status["version"] = ServedAppVersion;
    status["active_downloads"] = std::count_if(downloads->begin(), downloads->end(), is_active);
    status["queues"] = queues.size();
    status["api"] = BrowserApiVersion;
    status["features"] = Features;
    co_return json_reply(types::json::dump_compact(status));
}

boost::asio::awaitable<RouteReply>
handle_list_queues(ServerState const& state, RouteRequest const& /*request*/, std::string_view /*id*/)
{
    auto const queues = co_await state.core.list_queues();
    co_return json_reply(types::queues_to_json(queues));
}

boost::asio::awaitable<RouteReply>
handle_list_downloads(ServerState const& state, RouteRequest const& /*request*/, std::string_view /*id*/)
{
    auto downloads = co_await state.core.get_downloads();
    if (!downloads) {
        co_return failure_reply(types::to_string(downloads.error()));
    }
    // Has to run before the conversion below, which writes out whatever the records hold. This is
    // why the result is not const, unlike in handle_status.
    for (auto& download : *downloads) {
        download.cookies.reset();
    }
    auto body = types::downloads_to_json(*downloads);
    // The conversion can fail on its own after a good read, and is then answered with 500 as well.
    if (!body) {
        co_return failure_reply(body.error().message);
    }
    co_return json_reply(std::move(*body));
}

} // namespace corvantile::desktop::browser
