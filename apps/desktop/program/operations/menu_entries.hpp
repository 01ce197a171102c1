#pragma once

// The menus the page gives the program: the tray icon's menu and the submenus of the menu bar.
//
// MODEL
//   A menu is a list of entries, each one of four kinds: a plain item the page handles itself (its id comes back
//   in "menu-action"), a separator, an item the platform defines (a standard role such as copy or quit), or a
//   submenu with its own entries. The JSON form is the page's: {kind: "item", id, text, accelerator?, enabled},
//   {kind: "separator"}, {kind: "standard", role}, {kind: "submenu", text, items}; unknown keys and roles are
//   refused. Accelerators stay in the page's portable notation ("CmdOrCtrl+Shift+N") until a platform reads them.
//   Submenus nest at most MaxMenuDepth deep (a menu bar's submenus are the first level): no menu needs more, and
//   reading, building and showing a menu each go down it level by level.
//
// Thread safety: plain values and free functions.

#include "types/json/json_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::desktop::host {

inline auto constexpr MaxMenuDepth = std::size_t{8};

enum class StandardRole
{
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    CloseWindow,
    Minimize,
    Maximize,
    Fullscreen,
    Services,
    Hide,
    HideOthers,
    ShowAll,
    Quit,
};

enum class MenuEntryKind
{
    Item,
    Separator,
    Standard,
    Submenu,
};

struct MenuEntry
{
    MenuEntryKind kind = MenuEntryKind::Item;
    std::string id;                         // Item
    std::string text;                       // Item, Submenu
    std::optional<std::string> accelerator; // Item
    bool enabled = true;                    // Item
    StandardRole role = StandardRole::Undo; // Standard
    std::vector<MenuEntry> items;           // Submenu

    friend bool operator==(MenuEntry const&, MenuEntry const&) = default;
};

// The direction a menu reads in, that of the page's language: "ltr" or "rtl" in the JSON form.
enum class MenuDirection
{
    LeftToRight,
    RightToLeft,
};

// The role's name in the JSON form ("select_all"), and the role of a name.
[[nodiscard]] std::string_view role_name(StandardRole role) noexcept;
[[nodiscard]] std::optional<StandardRole> role_of(std::string_view name) noexcept;

// A menu (a JSON array of entries).
[[nodiscard]] types::ReadResult<std::vector<MenuEntry>> read_menu(nlohmann::json const& value);
[[nodiscard]] types::ReadResult<MenuDirection> read_menu_direction(nlohmann::json const& value);
// The menu bar's submenus (a JSON array of {text, items}), each read as a Submenu entry.
[[nodiscard]] types::ReadResult<std::vector<MenuEntry>> read_submenus(nlohmann::json const& value);

} // namespace corvantile::desktop::host
