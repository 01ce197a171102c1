/*
 * Checks the path from a link text to the add-download dialog: parsing one link, handling a JSON
 * list of links, and the commands that open the dialog directly. The handler and the popup command
 * both show, unminimize and focus the main window and then emit one event carrying the address or
 * null. Tests compare the host's log, which records these steps in order.
 */
#include "apps/desktop/deep_links.hpp"

#include "tests/desktop/desktop_commands_fixture.hpp"
#include "tests/desktop/fake_window_host.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using desktop::AddDownloadLink;
using desktop::host::failure_reply;
using Log = std::vector<std::string>;

auto constexpr Link = "corvantile-downloader://add-download";

// The expected result has three levels: nullopt for a link to skip, an AddDownloadLink without an
// address for a dialog opened empty, and one with an address.
struct LinkCase
{
    std::string link;
    std::optional<AddDownloadLink> parsed;
};

AddDownloadLink address(std::string url)
{
    return AddDownloadLink{std::move(url)};
}

TEST(DeepLinks, ParserFollowsTheLinkRules)
{
    auto const link = std::string{Link};
    auto const none = AddDownloadLink{};
    // An empty value ("?url=") gives an empty address, which differs from no address at all. The
    // first url parameter wins, and names match exactly, so "myurl" and "URL" do not count. In
    // "%%41" the first percent sign is not followed by two hexadecimal digits and stays, then
    // "%41" becomes "A", giving "%A". A value that decodes to invalid UTF-8 gives no address,
    // while such bytes in another parameter do no harm.
    auto const cases = std::vector<LinkCase>{
        {link + "?url=https%3A%2F%2Ffiles.example.com%2Fa%20b.iso", address("https://files.example.com/a b.iso")},
        {link, none},
        {link + "?", none},
        {link + "?url=", address("")},
        {link + "?url=first&url=second", address("first")},
        {link + "?myurl=x&url=y", address("y")},
        {link + "?myurl=x", none},
        {link + "?URL=x", none},
        {link + "?a=1&url=%41&url=B", address("A")},
        // Percent-decoding: "+" is no space, and a "%" without two hexadecimal digits stays.
        {link + "?url=a+b", address("a+b")},
        {link + "?url=a%2Bb", address("a+b")},
        {link + "?url=a%2bb", address("a+b")},
        {link + "?url=%2", address("%2")},
        {link + "?url=50%", address("50%")},
        {link + "?url=%G1", address("%G1")},
        {link + "?url=%%41", address("%A")},
        {link + "?url=%C3%A9t%C3%A9", address("\xC3\xA9t\xC3\xA9")},
        {link + "?url=%FF", none},
        {link + "?url=%C3", none},
        {link + "?url=x&other=%FF", address("x")},
        // The query is everything after the first "?"; anything may follow the action before it.
        {link + "?url=a?b=c", address("a?b=c")},
        {link + "/?url=x", address("x")},
        {link + "XYZ?url=x", address("x")},
        // Another scheme or action: skipped.
        {"corvantile-downloader://add?url=x", std::nullopt},
        {"corvantile-downloader://ADD-DOWNLOAD?url=x", std::nullopt},
        {"Corvantile-downloader://add-download?url=x", std::nullopt},
        {"corvantile-downloader:/add-download?url=x", std::nullopt},
        {"corvantile-downloader://?url=x", std::nullopt},
        {"https://add-download?url=x", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& [text, parsed] : cases) {
        EXPECT_EQ(desktop::parse_deep_link(text), parsed) << text;
    }
}

TEST(DeepLinkListener, OpensTheDialogForEachLinkInOrder)
{
    auto host = WindowHost{};
    // Four plain strings in braces make a JSON array. The second is foreign and must be skipped
    // without stopping the two after it.
    auto const payload = nlohmann::json{
        std::string{Link} + "?url=https%3A%2F%2Fa.example%2F1.iso",
        "https://not.ours/?url=x",
        std::string{Link},
        std::string{Link} + "?url=%FF",
    };
    desktop::handle_deep_link(host, payload.dump());
    auto events = Log{};
    // Keeps only the emitted events, since the window steps around them are counted below.
    for (auto const& entry : host.log()) {
        if (entry.starts_with("emit ")) {
            events.push_back(entry);
        }
    }
    EXPECT_EQ(events, (Log{R"(emit show-new-download-dialog "https://a.example/1.iso")",
                           "emit show-new-download-dialog null", "emit show-new-download-dialog null"}));
    // Three accepted links with four entries each: show, unminimize, focus and emit. The foreign
    // link adds none.
    EXPECT_EQ(host.log().size(), 12U);
}

TEST(DeepLinkListener, IgnoresPayloadsThatAreNoListOfLinks)
{
    // A quoted JSON string, which is valid JSON but not a list when sent on its own.
    auto const link = nlohmann::json(std::string{Link} + "?url=x").dump();
    // The third payload pairs a good link with a number: one wrong element rejects the whole list,
    // so even the good link opens nothing.
    for (auto const& payload : {std::string{"{}"}, link, "[" + link + ", 2]", std::string{"not json"}, std::string{}}) {
        auto host = WindowHost{};
        desktop::handle_deep_link(host, payload);
        EXPECT_EQ(host.log(), Log{}) << payload;
    }

    // Failures are ignored: the next link still gets its dialog.
    auto host = WindowHost{};
    host.fail("emit", "no page");
    desktop::handle_deep_link(host, "[" + link + "," + link + "]");
    // Two links leave three window entries each and no emit entry, so the first failure did not
    // stop the second link.
    EXPECT_EQ(host.log().size(), 6U);
}

// Binds the commands to a host that logs window actions, in place of the base fixture's host.
// TearDown unbinds that host before the base class cleans up.
class DialogCommands : public DesktopCommandsFixture
{
protected:
    std::shared_ptr<WindowHost> windows = std::make_shared<WindowHost>();

    void SetUp() override { bind(windows); }
    void TearDown() override
    {
        windows->bind_commands(nullptr);
        DesktopCommandsFixture::TearDown();
    }
};

TEST_F(DialogCommands, PopupOpensTheDialogWithTheUrlOrNull)
{
    EXPECT_EQ(windows->call("show_add_download_popup", R"({"url":"https://files.example.com/a.iso"})"), null_reply());
    EXPECT_EQ(windows->call("show_add_download_popup", R"({"url":null})"), null_reply());
    // A missing url key acts like an explicit null.
    EXPECT_EQ(windows->call("show_add_download_popup", "{}"), null_reply());
    EXPECT_EQ(windows->log(), (Log{
                                  "show main",
                                  "unminimize main",
                                  "focus main",
                                  R"(emit show-new-download-dialog "https://files.example.com/a.iso")",
                                  "show main",
                                  "unminimize main",
                                  "focus main",
                                  "emit show-new-download-dialog null",
                                  "show main",
                                  "unminimize main",
                                  "focus main",
                                  "emit show-new-download-dialog null",
                              }));
}

// The command fails when the window list is empty, and also when the application is no longer
// there. Neither case may log a window step or emit an event.
TEST_F(DialogCommands, PopupWithoutWindowAnswersNoWindowsAvailable)
{
    windows->set_windows({});
    EXPECT_EQ(windows->call("show_add_download_popup", R"({"url":"https://x/y"})"),
              failure_reply("No windows available"));
    EXPECT_EQ(windows->log(), Log{});

    // The application the context names is gone.
    bind(host(), [](desktop::CommandContext& context) { context.app = std::make_shared<WindowHost>(); });
    EXPECT_EQ(call("show_add_download_popup", {{"url", "https://x/y"}}), failure_reply("No windows available"));
    EXPECT_EQ(host()->event_count(), 0U);
}

// The refusal is the same with and without windows, so the command does not depend on the host.
TEST_F(DialogCommands, DevToolsAreNeverOffered)
{
    EXPECT_EQ(windows->call("open_devtools", "{}"), failure_reply("DevTools not available in release builds"));
    bind(host()); // a host without windows
    EXPECT_EQ(call("open_devtools", nlohmann::json::object()),
              failure_reply("DevTools not available in release builds"));
    EXPECT_EQ(windows->log(), Log{});
}

} // namespace
} // namespace corvantile::test
