#pragma once

#include "apps/desktop/browser_server/route_reply.hpp"

#include <optional>
#include <string>

namespace corvantile::desktop::browser {

// The reply of the routes that act. Such a route answers 200 whenever it runs: the extension tells success from
// failure by `success`, never by the status code.
struct ApiResponse
{
    bool success = true;
    std::optional<std::string> error{}; // the reason when success is false
};

// The reply of the media hand-over route, which adds no download: `download_id` is always null.
struct MediaDownloadResponse
{
    bool success = true;
    std::optional<std::string> error{};
};

[[nodiscard]] ApiResponse api_failure(std::string error);

// {"success":true,"error":null}: compact, keys in this order.
[[nodiscard]] RouteReply reply_of(ApiResponse const& response);
// {"success":true,"download_id":null,"error":null}
[[nodiscard]] RouteReply reply_of(MediaDownloadResponse const& response);

} // namespace corvantile::desktop::browser
