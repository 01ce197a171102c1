/*
 * Follows a menu from the page's JSON to what Linux shows, as plain values without a window or
 * widget. Reading turns the JSON into a tree of entries or an error with its place, linux_menu
 * then removes what has no use there, and gtk_accelerator translates the shortcuts. The way back
 * is covered by the payloads sent when an entry or the tray icon is clicked. The helpers below
 * build the expected trees, which are compared whole, so a difference at any level fails.
 */
#include "apps/desktop/program/operations/linux_menus.hpp"
#include "apps/desktop/program/operations/menu_entries.hpp"
#include "apps/desktop/program/operations/menu_events.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using desktop::host::gtk_accelerator;
using desktop::host::linux_menu;
using desktop::host::MenuEntry;
using desktop::host::MenuEntryKind;
using desktop::host::read_menu;
using desktop::host::read_submenus;
using desktop::host::StandardRole;
using Json = nlohmann::json;

// The text is derived from the id, so JSON compared with this entry must spell it the same way, as
// in "Text of no-queues". The kind stays at the default of MenuEntry.
MenuEntry item(std::string id, std::optional<std::string> accelerator = std::nullopt, bool enabled = true)
{
    auto entry = MenuEntry{};
    entry.id = id;
    entry.text = "Text of " + id;
    entry.accelerator = std::move(accelerator);
    entry.enabled = enabled;
    return entry;
}

MenuEntry separator()
{
    auto entry = MenuEntry{};
    entry.kind = MenuEntryKind::Separator;
    return entry;
}

MenuEntry standard(StandardRole role)
{
    auto entry = MenuEntry{};
    entry.kind = MenuEntryKind::Standard;
    entry.role = role;
    return entry;
}

MenuEntry submenu(std::string text, std::vector<MenuEntry> items)
{
    auto entry = MenuEntry{};
    entry.kind = MenuEntryKind::Submenu;
    entry.text = std::move(text);
    entry.items = std::move(items);
    return entry;
}

TEST(NativeMenusTest, TheMenuReadsEveryKindOfEntry)
{
    // The second item has no accelerator key, which reads as no accelerator, while enabled is
    // given for both items because it is required.
    auto const menu = Json::parse(R"([
        {"kind": "item", "id": "new-download", "text": "Text of new-download", "accelerator": "CmdOrCtrl+N",
         "enabled": true},
        {"kind": "separator"},
        {"kind": "item", "id": "no-queues", "text": "Text of no-queues", "enabled": false},
        {"kind": "standard", "role": "select_all"},
        {"kind": "submenu", "text": "Queues", "items": [{"kind": "standard", "role": "hide_others"}]}
    ])");
    auto const read = read_menu(menu);
    ASSERT_TRUE(read) << read.error().message;
    // The parentheses around the vector keep the commas in its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(*read, (std::vector<MenuEntry>{
                         item("new-download", "CmdOrCtrl+N"),
                         separator(),
                         item("no-queues", std::nullopt, false),
                         standard(StandardRole::SelectAll),
                         submenu("Queues", {standard(StandardRole::HideOthers)}),
                     }));
    // Each name is read and turned back into text, so two names read as the same role would fail
    // for at least one of them.
    for (auto const* role : {"undo", "redo", "cut", "copy", "paste", "select_all", "close_window", "minimize",
                             "maximize", "fullscreen", "services", "hide", "hide_others", "show_all", "quit"}) {
        // Json::array keeps the outer list an array; the inner pairs, each beginning with a
        // string, become one object.
        auto const one = read_menu(Json::array({{{"kind", "standard"}, {"role", role}}}));
        ASSERT_TRUE(one) << role;
        EXPECT_EQ(desktop::host::role_name(one->front().role), role);
    }
}

TEST(NativeMenusTest, AMalformedEntryIsRefusedWithItsPlace)
{
    struct Case
    {
        char const* name;
        char const* menu;
        char const* message;
        char const* path;
    };
    // A missing or unknown field is reported at its entry, a wrong value at its own key, and a
    // fault of the whole list with an empty path. Indexes count from 0: in the last case the
    // second entry is a submenu whose first item has a number as its kind, which gives
    // [1].items[0].kind.
    Case const cases[] = {
        {"not a list", R"({"kind": "separator"})", "invalid type: map, expected a list of menu entries", ""},
        {"no kind", R"([{"id": "a"}])", "missing field `kind`", "[0]"},
        {"unknown kind", R"([{"kind": "checkbox"}])", "unknown menu entry kind `checkbox`", "[0].kind"},
        {"unknown role", R"([{"kind": "standard", "role": "print"}])", "unknown menu role `print`", "[0].role"},
        {"item without enabled", R"([{"kind": "item", "id": "a", "text": "A"}])", "missing field `enabled`", "[0]"},
        {"extra key", R"([{"kind": "separator", "id": "x"}])", "unknown field `id`", "[0]"},
        {"accelerator not text", R"([{"kind": "item", "id": "a", "text": "A", "accelerator": 1, "enabled": true}])",
         "invalid type: integer `1`, expected a string", "[0].accelerator"},
        {"deep in a submenu", R"([{"kind": "separator"}, {"kind": "submenu", "text": "S", "items": [{"kind": 2}]}])",
         "invalid type: integer `2`, expected a string", "[1].items[0].kind"},
    };
    for (auto const& [name, menu, message, path] : cases) {
        auto const read = read_menu(Json::parse(menu));
        // Stops at the first case that is accepted, since a successful read has no error to
        // compare.
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error().message, message) << name;
        EXPECT_EQ(read.error().path, path) << name;
    }
}

// Reading, building and showing a menu each go down it level by level: a page that nests thousands of submenus
// must get an answer, not take the program down.
TEST(NativeMenusTest, SubmenusNestAtMostEightDeep)
{
    // Builds from the inside out in a loop: depth 0 gives a list with one separator, and each turn
    // wraps the list so far in one more submenu. Moving the list avoids a copy of all inner levels
    // on each turn.
    auto const nested = [](std::size_t depth) {
        auto items = Json::array({{{"kind", "separator"}}});
        for (auto level = std::size_t{0}; level < depth; ++level) {
            auto entry = Json{{"kind", "submenu"}, {"text", "S"}};
            entry["items"] = std::move(items);
            items = Json::array();
            items.push_back(std::move(entry));
        }
        return items;
    };
    EXPECT_TRUE(read_menu(nested(8)));
    // 9 is the first depth over the limit; 9,000 shows that the depth beyond it changes nothing.
    // Both give the same path, that of the ninth submenu: one index for the top list and eight
    // steps through items.
    for (auto const depth : {std::size_t{9}, std::size_t{9'000}}) {
        auto const refused = read_menu(nested(depth));
        ASSERT_FALSE(refused) << depth;
        EXPECT_EQ(refused.error().message, "submenus nest deeper than 8");
        EXPECT_EQ(refused.error().path, "[0].items[0].items[0].items[0].items[0].items[0].items[0].items[0].items[0]");
    }
    // A menu bar's submenus are the first level.
    auto bar_of = [&nested](std::size_t depth) {
        // The entry of the bar takes one level itself, so bar_of(8) holds seven nested submenus
        // and is still accepted. The depth must be at least 1, because 0 would wrap around to a
        // huge count.
        return Json::array({{{"text", "Edit"}, {"items", nested(depth - 1)}}});
    };
    EXPECT_TRUE(read_submenus(bar_of(8)));
    EXPECT_EQ(read_submenus(bar_of(9)).error().message, "submenus nest deeper than 8");
}

TEST(NativeMenusTest, TheMenuBarReadsSubmenusOnly)
{
    // An entry of the bar has no kind key, yet it is read as a submenu and so equals one made by
    // the helper.
    auto const read =
        read_submenus(Json::parse(R"([{"text": "Edit", "items": [{"kind": "standard", "role": "copy"}]}])"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::vector<MenuEntry>{submenu("Edit", {standard(StandardRole::Copy)})}));

    // The key is refused even with the value that would be right in a menu.
    auto const refused = read_submenus(Json::parse(R"([{"kind": "submenu", "text": "Edit", "items": []}])"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "unknown field `kind`");
}

TEST(NativeMenusTest, LinuxDropsTheMacRolesAndTheSeparatorsTheyLeave)
{
    struct Case
    {
        char const* name;
        std::vector<MenuEntry> menu;
        std::vector<MenuEntry> linux;
    };
    using enum StandardRole;
    // In the first case the dropped roles leave three separators in a row between settings and
    // quit, which become one. In the fourth, both roles in the inner submenu go, then the
    // separator between them, then the empty submenu, and last the separator before it, so the
    // inside must be cleaned before its parent is judged.
    auto const cases = std::vector<Case>{
        {"the application submenu",
         {submenu("Corvantile Downloader",
                  {item("about"), separator(), item("settings"), separator(), standard(Services), separator(),
                   standard(Hide), standard(HideOthers), standard(ShowAll), separator(), standard(Quit)})},
         {submenu("Corvantile Downloader",
                  {item("about"), separator(), item("settings"), separator(), standard(Quit)})}},
        {"every other role stays",
         {standard(Undo), standard(Redo), standard(Cut), standard(Copy), standard(Paste), standard(SelectAll),
          standard(CloseWindow), standard(Minimize), standard(Maximize), standard(Fullscreen), standard(Quit)},
         {standard(Undo), standard(Redo), standard(Cut), standard(Copy), standard(Paste), standard(SelectAll),
          standard(CloseWindow), standard(Minimize), standard(Maximize), standard(Fullscreen), standard(Quit)}},
        {"leading, trailing and doubled separators",
         {separator(), item("a"), separator(), separator(), item("b"), separator()},
         {item("a"), separator(), item("b")}},
        {"a submenu left empty goes, with its separator",
         {item("a"), separator(), submenu("Mac", {standard(Services), separator(), standard(Hide)})},
         {item("a")}},
        {"disabled items and accelerators are kept",
         {item("no-queues", std::nullopt, false), item("n", "CmdOrCtrl+N")},
         {item("no-queues", std::nullopt, false), item("n", "CmdOrCtrl+N")}},
        {"an empty menu", {}, {}},
    };
    for (auto const& [name, menu, linux] : cases) {
        EXPECT_EQ(linux_menu(menu), linux) << name;
    }
}

TEST(NativeMenusTest, AcceleratorsTakeGtkNotation)
{
    struct Case
    {
        char const* portable;
        // Empty when the shortcut cannot be translated.
        std::optional<std::string> gtk;
    };
    // A plus sign both joins the parts and can be the key: "CmdOrCtrl++" ends in the key plus,
    // while "CmdOrCtrl+" has no key and gives nothing. Names match in any case, as
    // "ctrl+shift+f12" shows, and letters come out in lower case. An unknown modifier or key voids
    // the whole shortcut rather than being left out, so "Hyper+N" does not turn into a plain n.
    Case const cases[] = {
        {"CmdOrCtrl+N", "<Primary>n"},
        {"CmdOrCtrl+Shift+N", "<Primary><Shift>n"},
        {"CmdOrCtrl+,", "<Primary>comma"},
        {"CommandOrControl+Alt+Delete", "<Primary><Alt>Delete"},
        {"ctrl+shift+f12", "<Control><Shift>F12"},
        {"Shift+PageDown", "<Shift>Page_Down"},
        {"CmdOrCtrl++", "<Primary>plus"},
        {"CmdOrCtrl+Plus", "<Primary>plus"},
        {"Super+Up", "<Super>Up"},
        {"F5", "F5"},
        {"CmdOrCtrl+1", "<Primary>1"},
        {"", std::nullopt},
        {"CmdOrCtrl+", std::nullopt},
        {"Hyper+N", std::nullopt},
        {"CmdOrCtrl+MediaPlayPause", std::nullopt},
        {"F25", std::nullopt},
    };
    for (auto const& [portable, gtk] : cases) {
        EXPECT_EQ(gtk_accelerator(portable), gtk) << portable;
    }
}

TEST(NativeMenusTest, MenuEventsCarryTheIdAsTheirOnlyKey)
{
    // The quotes in the id must be escaped for the payload to parse, and comparing the whole
    // object makes an extra key fail.
    EXPECT_EQ(Json::parse(desktop::host::menu_action_payload("queue-\"7\"")), (Json{{"id", "queue-\"7\""}}));
    EXPECT_EQ(Json::parse(desktop::host::tray_click_payload("corvantile-tray")), (Json{{"id", "corvantile-tray"}}));
}

} // namespace
} // namespace corvantile::test
