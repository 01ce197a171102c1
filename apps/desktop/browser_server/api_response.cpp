/*
 * Turns a route's outcome into its JSON reply, adding the keys to an ordered object one by one, so
 * the order of the assignments is the order the client sees.
 */
#include "apps/desktop/browser_server/api_response.hpp"

#include "types/json/json_text.hpp"

namespace corvantile::desktop::browser {

namespace {

using types::json::OrderedJson;

OrderedJson error_value(std::optional<std::string> const& error)
{
    // An absent error becomes null instead of dropping the key, so both reply shapes keep a fixed
    // set of keys.
    return error ? OrderedJson(*error) : OrderedJson(nullptr);
}

} // namespace

ApiResponse api_failure(std::string error)
{
    return ApiResponse{false, std::move(error)};
}

RouteReply reply_of(ApiResponse const& response)
{
    auto body = OrderedJson::object();
    body["success"] = response.success;
    body["error"] = error_value(response.error);
    return json_reply(types::json::dump_compact(body));
}

RouteReply reply_of(MediaDownloadResponse const& response)
{
    auto body = OrderedJson::object();
    body["success"] = response.success;
    body["download_id"] = nullptr;
    body["error"] = error_value(response.error);
    return json_reply(types::json::dump_compact(body));
}

} // namespace corvantile::desktop::browser
