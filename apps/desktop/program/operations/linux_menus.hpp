#pragma once

// How the page's menus (menu_entries.hpp) read on Linux, before GTK builds them.
//
// RULES
//   The roles only macOS has a place for (services, hide, hide_others, show_all) are left out, and so is every
//   separator that would then stand first, last or next to another; a submenu left empty goes too. Accelerators are
//   shown beside their items in GTK's notation ("CmdOrCtrl+Shift+N" reads "<Primary><Shift>n") but never bound:
//   the page has its own shortcuts, and a bound one would fire twice. An accelerator GTK could not show is left
//   out. Standard items take fixed labels.
//
// Thread safety: free functions.

#include "apps/desktop/program/operations/menu_entries.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::desktop::host {

[[nodiscard]] bool shown_on_linux(StandardRole role) noexcept;

// `menu` as GTK builds it on Linux.
[[nodiscard]] std::vector<MenuEntry> linux_menu(std::vector<MenuEntry> menu);

// The portable accelerator in GTK's notation, or nullopt when it names a key or modifier GTK has no name for.
[[nodiscard]] std::optional<std::string> gtk_accelerator(std::string_view portable);

// The label of a standard item ("Select All").
[[nodiscard]] std::string_view role_label(StandardRole role) noexcept;

} // namespace corvantile::desktop::host
