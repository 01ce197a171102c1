/*
 * Turns a parsed menu into what GTK can show. linux_menu filters the entries level by level,
 * calling itself for submenus and shown_on_linux for standard roles, and leaves separators only
 * between entries that stay. gtk_accelerator works apart from it on one accelerator text: it peels
 * off modifiers through one table and hands the remainder to gtk_key, which tries the key tables
 * and then the function keys. Names in the tables are in lower case, so letters are lowered before
 * a lookup. Nothing here keeps state between calls.
 */
#include "apps/desktop/program/operations/linux_menus.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace corvantile::desktop::host {

namespace {

auto constexpr Modifiers = std::array<std::pair<std::string_view, std::string_view>, 11>{{
    {"cmdorctrl", "<Primary>"},
    {"commandorcontrol", "<Primary>"},
    {"ctrl", "<Control>"},
    {"control", "<Control>"},
    {"shift", "<Shift>"},
    {"alt", "<Alt>"},
    {"option", "<Alt>"},
    {"altgr", "<Mod5>"},
    {"super", "<Super>"},
    {"meta", "<Super>"},
    {"cmd", "<Super>"},
}};

// Keys whose GTK name is not the key's own text.
auto constexpr NamedKeys = std::array<std::pair<std::string_view, std::string_view>, 25>{{
    {",", "comma"},
    {".", "period"},
    {"-", "minus"},
    {"=", "equal"},
    {"/", "slash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"`", "grave"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {"plus", "plus"},
    {"space", "space"},
    {"tab", "Tab"},
    {"enter", "Return"},
    {"return", "Return"},
    {"esc", "Escape"},
    {"escape", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
}};

auto constexpr Arrows = std::array<std::pair<std::string_view, std::string_view>, 4>{{
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
}};

std::string lowered(std::string_view text)
{
    auto lower = std::string{text};
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

template<std::size_t N>
std::optional<std::string_view> look_up(std::array<std::pair<std::string_view, std::string_view>, N> const& table,
                                        std::string_view key)
{
    for (auto const& [name, value] : table) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> gtk_key(std::string_view key)
{
    auto const lower = lowered(key);
    // Comes first, so a lone "F" is the letter key "f" and not the start of a function key.
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])) != 0) {
        return lower;
    }
    if (auto named = look_up(NamedKeys, key.size() == 1 ? key : std::string_view{lower})) {
        return std::string{*named};
    }
    if (auto arrow = look_up(Arrows, lower)) {
        return std::string{*arrow};
    }
    // F1 to F24
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' &&
        std::all_of(lower.begin() + 1, lower.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        // At most two digits reach this point, so stoi cannot overflow. "f05" gives "F5", while
        // "f0" and "f25" fall outside the range and end as nullopt.
        auto const number = std::stoi(lower.substr(1));
        if (number >= 1 && number <= 24) {
            return "F" + std::to_string(number);
        }
    }
    return std::nullopt;
}

bool is_separator(MenuEntry const& entry)
{
    return entry.kind == MenuEntryKind::Separator;
}

} // namespace

bool shown_on_linux(StandardRole role) noexcept
{
    using enum StandardRole;
    return role != Services && role != Hide && role != HideOthers && role != ShowAll;
}

// Each separator is compared with the last entry kept, not the last one read, so one pass is
// enough: Copy, separator, Hide, separator, Quit becomes Copy, separator, Quit.
std::vector<MenuEntry> linux_menu(std::vector<MenuEntry> menu)
{
    auto kept = std::vector<MenuEntry>{};
    for (auto& entry : menu) {
        if (entry.kind == MenuEntryKind::Standard && !shown_on_linux(entry.role)) {
            continue;
        }
        if (entry.kind == MenuEntryKind::Submenu) {
            // Filtered before the emptiness test, so a submenu that held just Hide and separators
            // disappears as well.
            entry.items = linux_menu(std::move(entry.items));
            if (entry.items.empty()) {
                continue;
            }
        }
        if (is_separator(entry) && (kept.empty() || is_separator(kept.back()))) {
            continue;
        }
        kept.push_back(std::move(entry));
    }
    // The loop never keeps two separators in a row, so removing one is enough.
    if (!kept.empty() && is_separator(kept.back())) {
        kept.pop_back();
    }
    return kept;
}

std::optional<std::string> gtk_accelerator(std::string_view portable)
{
    auto accelerator = std::string{};
    auto rest = portable;
    // With "CmdOrCtrl++" the first search finds index 9, the modifier is cut off and "+" remains;
    // the next search starts past it, finds nothing and leaves "+" as the key, giving
    // "<Primary>plus".
    while (true) {
        // "CmdOrCtrl++" names the plus key: a '+' right after a separator is the key itself.
        auto const plus = rest.find('+', 1);
        if (plus == std::string_view::npos) {
            break;
        }
        auto const modifier = look_up(Modifiers, lowered(rest.substr(0, plus)));
        // One unknown modifier drops the whole accelerator, as showing the rest would name a
        // different shortcut.
        if (!modifier) {
            return std::nullopt;
        }
        accelerator += *modifier;
        rest.remove_prefix(plus + 1);
    }
    auto const key = gtk_key(rest == "+" ? std::string_view{"plus"} : rest);
    // A text that ends in a separator, such as "Ctrl+", leaves an empty key and gives nullopt.
    if (rest.empty() || !key) {
        return std::nullopt;
    }
    return accelerator + *key;
}

std::string_view role_label(StandardRole role) noexcept
{
    using enum StandardRole;
    switch (role) {
    case Undo:
        return "Undo";
    case Redo:
        return "Redo";
    case Cut:
        return "Cut";
    case Copy:
        return "Copy";
    case Paste:
        return "Paste";
    case SelectAll:
        return "Select All";
    case CloseWindow:
        return "Close Window";
    case Minimize:
        return "Minimize";
    case Maximize:
        return "Maximize";
    case Fullscreen:
        return "Full Screen";
    case Services:
        return "Services";
    case Hide:
        return "Hide";
    case HideOthers:
        return "Hide Others";
    case ShowAll:
        return "Show All";
    case Quit:
        return "Quit";
    }
    // Reached only for a value outside the enumerators. Without a default case, a compiler can
    // warn when a new role has no label.
    return {};
}

} // namespace corvantile::desktop::host
