#pragma once

// The events the program's menus send the page, with their payloads as the page reads them.
//
// Thread safety: free functions.

#include <string>
#include <string_view>

namespace corvantile::desktop::host {

// An item of the tray menu or the menu bar was chosen: {id}. The platform's own Quit item sends the id "quit".
inline auto constexpr MenuActionEvent = std::string_view{"menu-action"};
// The tray icon was activated where a click opens its menu (a middle click): {id} of the icon.
inline auto constexpr TrayClickEvent = std::string_view{"tray-click"};
inline auto constexpr QuitItemId = std::string_view{"quit"};

[[nodiscard]] std::string menu_action_payload(std::string_view item_id);
[[nodiscard]] std::string tray_click_payload(std::string_view tray_id);

} // namespace corvantile::desktop::host
