/*
 * Builds the JSON payloads for menu choices and tray clicks, both in one shape.
 */
#include "apps/desktop/program/operations/menu_events.hpp"

#include <nlohmann/json.hpp>

namespace corvantile::desktop::host {

namespace {

std::string id_payload(std::string_view id)
{
    // Invalid UTF-8 becomes U+FFFD here, where dump() would otherwise throw.
    return nlohmann::json{{"id", id}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string menu_action_payload(std::string_view item_id)
{
    return id_payload(item_id);
}

std::string tray_click_payload(std::string_view tray_id)
{
    return id_payload(tray_id);
}

} // namespace corvantile::desktop::host
