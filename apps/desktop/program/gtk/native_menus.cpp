/*
 * Builds two GTK forms of the page's menu entries: a widget tree for the tray and a GMenu model
 * backed by application actions for the menu bar. Both start from host::linux_menu and then walk
 * the nested entries recursively. Whatever the form, a chosen item ends in a heap-allocated Choice
 * that calls one of the two handlers. The bar's role actions are registered once, in the
 * constructor, while its item actions are removed and made anew by each set(), which clears their
 * accelerators last.
 */
#include "apps/desktop/program/gtk/native_menus.hpp"

#include "apps/desktop/program/operations/linux_menus.hpp"
#include "platform/glib_ptr.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace corvantile::desktop::gtk {

namespace {

using host::MenuEntry;
using host::MenuEntryKind;
using host::StandardRole;
using platform::GlibObject;

// What one menu item does when chosen; freed with its signal connection.
struct Choice
{
    // Borrowed, not copied: the handlers must stay at this address for as long as an item or
    // action holds the choice.
    MenuHandlers const* handlers;
    std::string id;
    // Read only when `standard` is true; otherwise the default is a filler and `id` decides.
    StandardRole role = StandardRole::Undo;
    bool standard = false;

    void run() const
    {
        if (standard) {
            handlers->role_chosen(role);
        } else {
            handlers->item_chosen(id);
        }
    }
};

// Passed to GLib as the closure's destroy notifier, so the signature has to match GClosureNotify
// and the cast has to name the type connect_choice allocated.
void free_choice(gpointer choice, GClosure* /*closure*/)
{
    delete static_cast<Choice*>(choice);
}

void on_item_activate(GtkMenuItem* /*item*/, gpointer choice)
{
    static_cast<Choice const*>(choice)->run();
}

void on_action_activate(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer choice)
{
    static_cast<Choice const*>(choice)->run();
}

// The empty flags keep GLib's usual argument order, instance first and user data last, which both
// callbacks above rely on. With G_CONNECT_SWAPPED they would get the choice as their first
// argument.
void connect_choice(gpointer instance, char const* signal, GCallback callback, Choice choice)
{
    g_signal_connect_data(instance, signal, callback, new Choice{std::move(choice)}, free_choice, GConnectFlags{});
}

// The standard roles the menu bar can show, with their application actions.
auto constexpr ShownRoles = std::array{
    StandardRole::Undo,     StandardRole::Redo,       StandardRole::Cut,         StandardRole::Copy,
    StandardRole::Paste,    StandardRole::SelectAll,  StandardRole::CloseWindow, StandardRole::Minimize,
    StandardRole::Maximize, StandardRole::Fullscreen, StandardRole::Quit,
};

// The constructor and append_entries both take the name from here, which is what ties a menu item
// to its action. A role named select_all would give "role-select-all".
std::string role_action(StandardRole role)
{
    auto name = fmt::format("role-{}", host::role_name(role));
    std::replace(name.begin(), name.end(), '_', '-'); // action names take no '_'
    return name;
}

// A GMenu label reads '_' as a mnemonic mark; the page's texts are shown as they are.
std::string literal_label(std::string_view text)
{
    auto label = std::string{};
    // "a_b" becomes "a__b", which GTK draws as "a_b" without a mnemonic. Going byte by byte keeps
    // UTF-8 intact, since '_' never occurs inside a multi-byte character.
    for (auto const c : text) {
        label += c;
        if (c == '_') {
            label += '_';
        }
    }
    return label;
}

// Submenus are filled by the same function and share the handlers and the accelerator group. The
// labels need no doubled '_' here, because gtk_menu_item_new_with_label does not read mnemonics.
void append_tray_entries(GtkMenuShell* shell,
                         std::vector<MenuEntry> const& entries,
                         MenuHandlers const& handlers,
                         GtkAccelGroup* accelerators)
{
    for (auto const& entry : entries) {
        auto* item = static_cast<GtkWidget*>(nullptr);
        switch (entry.kind) {
        case MenuEntryKind::Separator:
            item = gtk_separator_menu_item_new();
            break;
        case MenuEntryKind::Standard:
            item = gtk_menu_item_new_with_label(std::string{host::role_label(entry.role)}.c_str());
            connect_choice(item, "activate", G_CALLBACK(on_item_activate), Choice{&handlers, {}, entry.role, true});
            break;
        case MenuEntryKind::Submenu: {
            item = gtk_menu_item_new_with_label(entry.text.c_str());
            auto* submenu = gtk_menu_new();
            append_tray_entries(GTK_MENU_SHELL(submenu), entry.items, handlers, accelerators);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
            break;
        }
        case MenuEntryKind::Item: {
            item = gtk_menu_item_new_with_label(entry.text.c_str());
            gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
            auto const accelerator = entry.accelerator ? host::gtk_accelerator(*entry.accelerator) : std::nullopt;
            auto key = guint{0};
            auto modifiers = GdkModifierType{};
            if (accelerator) {
                gtk_accelerator_parse(accelerator->c_str(), &key, &modifiers);
            }
            // The key stays 0 when the entry has no accelerator, and gtk_accelerator_parse sets it
            // to 0 for a text it cannot read. In both cases the item appears without a shortcut.
            if (key != 0) {
                gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
            }
            connect_choice(item, "activate", G_CALLBACK(on_item_activate), Choice{&handlers, entry.id});
            break;
        }
        }
        // The shell takes over the new item's floating reference, so nothing is released here.
        gtk_menu_shell_append(shell, item);
    }
}

// A widget's direction is its own or the default one, never its parent's: the menu, each item, each item's label
// and each submenu take it.
void set_direction_of_tree(GtkWidget* widget, GtkTextDirection direction)
{
    gtk_widget_set_direction(widget, direction);
    if (GTK_IS_MENU_ITEM(widget)) {
        // A submenu is attached to its item and is not one of the item's container children, so
        // the walk below would miss it.
        if (auto* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
            set_direction_of_tree(submenu, direction);
        }
    }
    if (GTK_IS_CONTAINER(widget)) {
        // A menu's children are its items and an item's child is its label, so this recursion
        // reaches both. The direction travels inside the pointer argument, as the callback can
        // capture nothing.
        gtk_container_foreach(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                set_direction_of_tree(child, static_cast<GtkTextDirection>(GPOINTER_TO_INT(data)));
            },
            GINT_TO_POINTER(direction));
    }
}

} // namespace

GtkWidget*
build_tray_menu(std::vector<MenuEntry> const& entries, MenuHandlers const& handlers, host::MenuDirection direction)
{
    auto* menu = gtk_menu_new();
    // Held by the menu only: no window has this group, so its accelerators are shown and never fire.
    auto* accelerators = gtk_accel_group_new();
    g_object_set_data_full(G_OBJECT(menu), "corvantile-accelerators", accelerators, g_object_unref);
    append_tray_entries(GTK_MENU_SHELL(menu), host::linux_menu(entries), handlers, accelerators);
    set_direction_of_tree(menu, direction == host::MenuDirection::RightToLeft ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
    // GtkMenu's show_all shows the items and their submenus but not the menu itself, so nothing
    // pops up here.
    gtk_widget_show_all(menu);
    return menu;
}

MenuBar::MenuBar(GtkApplication* application, MenuHandlers const& handlers)
    : application_(application)
    , handlers_(handlers)
{
    // These actions exist before the first set() and outlast each later one, so a bar can name
    // them at once. The map holds its own reference to each action, which is why the local one may
    // go at the end of the pass.
    for (auto const role : ShownRoles) {
        auto const action = GlibObject<GSimpleAction>{g_simple_action_new(role_action(role).c_str(), nullptr)};
        connect_choice(action.get(), "activate", G_CALLBACK(on_action_activate), Choice{&handlers_, {}, role, true});
        g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
    }
}

void MenuBar::set(std::vector<MenuEntry> const& submenus)
{
    // Emptying the list first makes the names count from menu-item-0 again. When a bar of five
    // items gives way to one of three, this also removes menu-item-3 and menu-item-4, which
    // nothing would overwrite.
    for (auto const& name : std::exchange(item_actions_, {})) {
        g_action_map_remove_action(G_ACTION_MAP(application_), name.c_str());
    }
    auto const bar = GlibObject<GMenu>{g_menu_new()};
    append_entries(bar.get(), host::linux_menu(submenus));
    gtk_application_set_menubar(application_, G_MENU_MODEL(bar.get()));
    // GtkApplication binds the accelerators a menu model names. The page acts on every accelerator the menus
    // show, and only where it should (not while a field or a dialog has the keys), so GTK binds none: a chord
    // bound here as well would run its item twice, and also while the user types.
    static auto constexpr NoAccelerators = std::array<char const*, 1>{nullptr};
    // Has to follow gtk_application_set_menubar, which binds the model's accelerators as it takes
    // the model; clearing them earlier would be undone. Only item actions need it, since
    // append_entries gives standard items no accelerator.
    for (auto const& name : item_actions_) {
        gtk_application_set_accels_for_action(application_, fmt::format("app.{}", name).c_str(), NoAccelerators.data());
    }
}

// Entries collect in a section that each separator closes: A, separator, B, C gives the sections
// [A] and [B, C].
void MenuBar::append_entries(GMenu* menu, std::vector<MenuEntry> const& entries)
{
    // A GMenu shows separators between its sections.
    auto section = GlibObject<GMenu>{g_menu_new()};
    for (auto const& entry : entries) {
        switch (entry.kind) {
        case MenuEntryKind::Separator:
            // The menu keeps its own reference to the finished section, so the reset gives up only
            // the local one and starts an empty section.
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
            section.reset(g_menu_new());
            break;
        case MenuEntryKind::Standard:
            // Only the action's name links this item to the constructor's action. A role missing
            // from ShownRoles would give an item that cannot be activated.
            g_menu_append(section.get(), std::string{host::role_label(entry.role)}.c_str(),
                          fmt::format("app.{}", role_action(entry.role)).c_str());
            break;
        case MenuEntryKind::Submenu: {
            auto const submenu = GlibObject<GMenu>{g_menu_new()};
            append_entries(submenu.get(), entry.items);
            g_menu_append_submenu(section.get(), literal_label(entry.text).c_str(), G_MENU_MODEL(submenu.get()));
            break;
        }
        case MenuEntryKind::Item:
            append_item(section.get(), entry);
            break;
        }
    }
    // The last group has no separator after it and is added here. An empty entry list leaves the
    // menu with one empty section.
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
}

void MenuBar::append_item(GMenu* section, MenuEntry const& entry)
{
    // The number is the count of items added so far across all nested submenus, so the third item
    // is menu-item-2 wherever it sits. The page's own id travels in the Choice and need not be a
    // valid action name.
    auto name = fmt::format("menu-item-{}", item_actions_.size());
    auto const action = GlibObject<GSimpleAction>{g_simple_action_new(name.c_str(), nullptr)};
    // The model has no enabled flag of its own; GTK greys the item out according to its action.
    g_simple_action_set_enabled(action.get(), entry.enabled ? TRUE : FALSE);
    connect_choice(action.get(), "activate", G_CALLBACK(on_action_activate), Choice{&handlers_, entry.id});
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));

    auto const item =
        GlibObject<GMenuItem>{g_menu_item_new(literal_label(entry.text).c_str(), fmt::format("app.{}", name).c_str())};
    if (auto const accelerator = entry.accelerator ? host::gtk_accelerator(*entry.accelerator) : std::nullopt) {
        g_menu_item_set_attribute(item.get(), "accel", "s", accelerator->c_str());
    }
    g_menu_append_item(section, item.get());
    // Comes last because the size of this list gives the next item its number, and set() uses the
    // list to clear accelerators and to remove the actions later.
    item_actions_.push_back(std::move(name));
}

} // namespace corvantile::desktop::gtk
