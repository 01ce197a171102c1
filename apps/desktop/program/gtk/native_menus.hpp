#pragma once

// The page's menus as GTK menus: a GtkMenu for the tray icon (the indicator exports it over D-Bus) and the
// application's menu bar, a GMenuModel of application actions that GtkApplication shows in the window and GLib
// exports on the session bus.
//
// RULES
//   Both take the page's entries as linux_menus.hpp maps them. A chosen item calls `item_chosen` with its id, a
//   standard item `role_chosen` with its role. Accelerators are shown, never bound: the tray menu's belong to an
//   accelerator group no window holds, and the menu bar's actions have their accelerators cleared.
//   Each MenuBar::set replaces the whole bar, its actions included; the standard items' actions stay.
//
// Thread safety: main thread only.

#include "apps/desktop/program/operations/menu_entries.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace corvantile::desktop::gtk {

struct MenuHandlers
{
    std::function<void(std::string const& id)> item_chosen;
    std::function<void(host::StandardRole role)> role_chosen;
};

// A new GtkMenu (floating reference) of `entries`, laid out in `direction` (the page's language's, whatever the
// process's locale); `handlers` must outlive it.
[[nodiscard]] GtkWidget* build_tray_menu(std::vector<host::MenuEntry> const& entries,
                                         MenuHandlers const& handlers,
                                         host::MenuDirection direction);

class MenuBar
{
public:
    // `handlers` must outlive the bar.
    MenuBar(GtkApplication* application, MenuHandlers const& handlers);
    MenuBar(MenuBar const&) = delete;
    MenuBar& operator=(MenuBar const&) = delete;
    MenuBar(MenuBar&&) = delete;
    MenuBar& operator=(MenuBar&&) = delete;
    ~MenuBar() = default; // lives as long as the process

    void set(std::vector<host::MenuEntry> const& submenus);

private:
    void append_entries(GMenu* menu, std::vector<host::MenuEntry> const& entries);
    void append_item(GMenu* section, host::MenuEntry const& entry);

    GtkApplication* application_;
    MenuHandlers const& handlers_;
    std::vector<std::string> item_actions_; // the actions of the bar's items, removed with the bar
};

} // namespace corvantile::desktop::gtk
