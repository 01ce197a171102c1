/*
 * Reads the page's menu JSON into MenuEntry values and refuses the whole input at the first thing
 * that does not fit. read_entries walks an array and read_entry chooses by kind; read_submenu goes
 * back into read_entries, so nesting is recursion with a level carried along as its limit.
 * read_menu and read_submenus are the two ways in for menus: the first takes entries of each kind,
 * the second bare submenus without a kind. A ReadContext made per call goes through the helpers,
 * which enter a key or index on it before they report an error inside that value.
 */
#include "apps/desktop/program/operations/menu_entries.hpp"

#include "types/json/read_context.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace corvantile::desktop::host {

namespace {

using types::ReadError;
using types::ReadResult;
using types::json::Json;
using types::json::ReadContext;

// Serves both directions, role_name and role_of, so the two cannot disagree. A new role needs a
// row and a larger size; a larger size without the row would leave a pair of Undo and an empty
// name, and role_of would then read "" as Undo.
auto constexpr RoleNames = std::array<std::pair<StandardRole, std::string_view>, 15>{{
    {StandardRole::Undo, "undo"},
    {StandardRole::Redo, "redo"},
    {StandardRole::Cut, "cut"},
    {StandardRole::Copy, "copy"},
    {StandardRole::Paste, "paste"},
    {StandardRole::SelectAll, "select_all"},
    {StandardRole::CloseWindow, "close_window"},
    {StandardRole::Minimize, "minimize"},
    {StandardRole::Maximize, "maximize"},
    {StandardRole::Fullscreen, "fullscreen"},
    {StandardRole::Services, "services"},
    {StandardRole::Hide, "hide"},
    {StandardRole::HideOthers, "hide_others"},
    {StandardRole::ShowAll, "show_all"},
    {StandardRole::Quit, "quit"},
}};

// Refuses an object with a key beyond `known`, or a value that is not an object.
std::optional<ReadError>
check_object(Json const& value, ReadContext& context, std::initializer_list<std::string_view> known)
{
    if (!value.is_object()) {
        return context.error(types::json::invalid_type(value, "a menu entry"));
    }
    for (auto const& [key, member] : value.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            return context.error("unknown field `" + key + "`");
        }
    }
    return std::nullopt;
}

ReadResult<std::string> text_field(Json const& object, std::string_view key, ReadContext& context)
{
    auto const found = object.find(key);
    if (found == object.end()) {
        return context.error(types::json::missing_field(key));
    }
    // Entered only once the key is known to exist: a missing field is reported at the object
    // around it, a wrong type at the field itself.
    auto const step = context.enter(key);
    if (!found->is_string()) {
        return context.error(types::json::invalid_type(*found, "a string"));
    }
    return found->get<std::string>();
}

// Declared ahead because the readers are mutually recursive: read_entries calls read_entry, which
// calls read_submenu, which calls read_entries.
ReadResult<std::vector<MenuEntry>> read_entries(Json const& value, ReadContext& context, std::size_t level);

// The text and entries of a submenu whose keys were checked; `level` counts it and the submenus around it.
ReadResult<MenuEntry> read_submenu(Json const& value, ReadContext& context, std::size_t level)
{
    // Tested before the items are read, so the recursion stops at level 9 however deep the input
    // nests.
    if (level > MaxMenuDepth) {
        return context.error(fmt::format("submenus nest deeper than {}", MaxMenuDepth));
    }
    auto text = text_field(value, "text", context);
    if (!text) {
        return text.error();
    }
    if (!value.contains("items")) {
        return context.error(types::json::missing_field("items"));
    }
    auto const step = context.enter("items");
    auto items = read_entries(value.at("items"), context, level);
    if (!items) {
        return items.error();
    }
    auto entry = MenuEntry{};
    entry.kind = MenuEntryKind::Submenu;
    entry.text = std::move(*text);
    entry.items = std::move(*items);
    return entry;
}

ReadResult<MenuEntry> read_entry(Json const& value, ReadContext& context, std::size_t level)
{
    // Tested before the kind is looked up: find() on a value that is not an object gives end(),
    // and the error would then speak of a missing field.
    if (!value.is_object()) {
        return context.error(types::json::invalid_type(value, "a menu entry"));
    }
    // The kind is read before the keys are checked because it decides which keys are known:
    // "enabled" is accepted on an item and refused on a separator.
    auto const kind = text_field(value, "kind", context);
    if (!kind) {
        return kind.error();
    }
    auto entry = MenuEntry{};
    if (*kind == "separator") {
        if (auto refused = check_object(value, context, {"kind"})) {
            return *refused;
        }
        entry.kind = MenuEntryKind::Separator;
        return entry;
    }
    if (*kind == "standard") {
        if (auto refused = check_object(value, context, {"kind", "role"})) {
            return *refused;
        }
        auto const name = text_field(value, "role", context);
        if (!name) {
            return name.error();
        }
        auto const role = role_of(*name);
        if (!role) {
            auto const step = context.enter("role");
            return context.error("unknown menu role `" + *name + "`");
        }
        entry.kind = MenuEntryKind::Standard;
        entry.role = *role;
        return entry;
    }
    if (*kind == "submenu") {
        if (auto refused = check_object(value, context, {"kind", "text", "items"})) {
            return *refused;
        }
        // `level` counts the submenus around this entry, so the submenu itself is one more: 1 when
        // it stands directly in read_menu's array.
        return read_submenu(value, context, level + 1);
    }
    if (*kind != "item") {
        auto const step = context.enter("kind");
        return context.error("unknown menu entry kind `" + *kind + "`");
    }
    if (auto refused = check_object(value, context, {"kind", "id", "text", "accelerator", "enabled"})) {
        return *refused;
    }
    auto id = text_field(value, "id", context);
    if (!id) {
        return id.error();
    }
    auto text = text_field(value, "text", context);
    if (!text) {
        return text.error();
    }
    // May be absent, which leaves nullopt; a null that is present is refused, as it is not a
    // string.
    if (value.contains("accelerator")) {
        auto accelerator = text_field(value, "accelerator", context);
        if (!accelerator) {
            return accelerator.error();
        }
        entry.accelerator = std::move(*accelerator);
    }
    auto const enabled = value.find("enabled");
    if (enabled == value.end()) {
        return context.error(types::json::missing_field("enabled"));
    }
    if (!enabled->is_boolean()) {
        auto const step = context.enter("enabled");
        return context.error(types::json::invalid_type(*enabled, "a boolean"));
    }
    entry.id = std::move(*id);
    entry.text = std::move(*text);
    entry.enabled = enabled->get<bool>();
    return entry;
}

// The entries of one array share `level`. The first one refused ends the read, so a caller gets a
// whole menu or an error, never part of one.
ReadResult<std::vector<MenuEntry>> read_entries(Json const& value, ReadContext& context, std::size_t level)
{
    if (!value.is_array()) {
        return context.error(types::json::invalid_type(value, "a list of menu entries"));
    }
    auto entries = std::vector<MenuEntry>{};
    for (auto index = std::size_t{0}; index < value.size(); ++index) {
        auto const step = context.enter(index);
        auto entry = read_entry(value[index], context, level);
        if (!entry) {
            return entry.error();
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace

std::string_view role_name(StandardRole role) noexcept
{
    for (auto const& [known, name] : RoleNames) {
        if (known == role) {
            return name;
        }
    }
    return {};
}

std::optional<StandardRole> role_of(std::string_view name) noexcept
{
    for (auto const& [role, known] : RoleNames) {
        if (known == name) {
            return role;
        }
    }
    return std::nullopt;
}

ReadResult<std::vector<MenuEntry>> read_menu(Json const& value)
{
    auto context = ReadContext{};
    return read_entries(value, context, 0);
}

// A JSON value that is not a string equals neither text, so wrong types and unknown words end in
// the same error.
ReadResult<MenuDirection> read_menu_direction(Json const& value)
{
    auto context = ReadContext{};
    if (value == "ltr") {
        return MenuDirection::LeftToRight;
    }
    if (value == "rtl") {
        return MenuDirection::RightToLeft;
    }
    return context.error(types::json::invalid_type(value, "\"ltr\" or \"rtl\""));
}

ReadResult<std::vector<MenuEntry>> read_submenus(Json const& value)
{
    auto context = ReadContext{};
    if (!value.is_array()) {
        return context.error(types::json::invalid_type(value, "a list of submenus"));
    }
    auto submenus = std::vector<MenuEntry>{};
    for (auto index = std::size_t{0}; index < value.size(); ++index) {
        auto const step = context.enter(index);
        auto const& submenu = value[index];
        // read_submenu leaves the object and key checks to its caller, so they come first. A
        // "kind" key is refused here, as the menu bar's form has none.
        if (auto refused = check_object(submenu, context, {"text", "items"})) {
            return *refused;
        }
        // Starts at 1 because the menu bar's submenus are themselves the first level.
        auto entry = read_submenu(submenu, context, 1);
        if (!entry) {
            return entry.error();
        }
        submenus.push_back(std::move(*entry));
    }
    return submenus;
}

} // namespace corvantile::desktop::host
