#include "platform/desktop/desktop_actions.hpp"

#include "tests/desktop/fake_desktop_platform.hpp"
#include "tests/support/run_async.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using platform::Bus;
using platform::DbusCall;
using Argv = std::vector<std::string>;

class DesktopActionsTable : public ::testing::Test
{
protected:
    FakeDesktop desktop;
    boost::asio::io_context io;

    platform::ActionResult run(boost::asio::awaitable<platform::ActionResult> action)
    {
        return run_async(io, std::move(action));
    }
};

DbusCall logind(std::string method, std::vector<platform::DbusValue> args)
{
    return DbusCall{
        Bus::System,       "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        std::move(method), std::move(args)};
}

DbusCall show_items(std::string uri)
{
    return DbusCall{Bus::Session,
                    "org.freedesktop.FileManager1",
                    "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1",
                    "ShowItems",
                    {std::vector<std::string>{std::move(uri)}, std::string{}}};
}

TEST_F(DesktopActionsTable, EachActionGoesOutAsTheTableSays)
{
    ASSERT_TRUE(desktop.actions->open_path("/home/ana/Downloads/a & b.iso"));
    ASSERT_TRUE(desktop.actions->run_shell_command("notify-send 'Queue done' && echo $HOME"));
    ASSERT_TRUE(desktop.actions->run_shell_command(""));
    EXPECT_EQ(desktop.launcher->launched(), (std::vector<Argv>{
                                                {"xdg-open", "/home/ana/Downloads/a & b.iso"},
                                                {"sh", "-c", "notify-send 'Queue done' && echo $HOME"},
                                                {"sh", "-c", ""},
                                            }));

    ASSERT_TRUE(run(desktop.actions->show_item("/home/ana/Downloads/a b.iso")));
    ASSERT_TRUE(run(desktop.actions->suspend()));
    ASSERT_TRUE(run(desktop.actions->hibernate()));
    ASSERT_TRUE(run(desktop.actions->schedule_power_off()));
    auto const in_30_seconds = std::uint64_t{1'714'555'830'000'000}; // microseconds since the epoch
    EXPECT_EQ(desktop.dbus->calls(), (std::vector<DbusCall>{
                                         show_items("file:///home/ana/Downloads/a%20b.iso"),
                                         logind("Suspend", {false}),
                                         logind("Hibernate", {false}),
                                         logind("ScheduleShutdown", {std::string{"poweroff"}, in_30_seconds}),
                                     }));
    EXPECT_EQ(desktop.launcher->launched().size(), 3U) << "a D-Bus action started a program";
}

TEST_F(DesktopActionsTable, RefusalsAnswerTheSystemText)
{
    desktop.launcher->refuse("xdg-open", "No such file or directory");
    desktop.launcher->refuse("sh", "Permission denied");
    desktop.dbus->refuse("Suspend", "Interactive authentication required.");
    desktop.dbus->refuse("Hibernate", "Not enough swap space for hibernation");
    desktop.dbus->refuse("ScheduleShutdown", "Access denied");

    EXPECT_EQ(desktop.actions->open_path("/tmp").error().message, "No such file or directory");
    EXPECT_EQ(desktop.actions->run_shell_command("true").error().message, "Permission denied");
    EXPECT_EQ(run(desktop.actions->suspend()).error().message, "Interactive authentication required.");
    EXPECT_EQ(run(desktop.actions->hibernate()).error().message, "Not enough swap space for hibernation");
    EXPECT_EQ(run(desktop.actions->schedule_power_off()).error().message, "Access denied");
}

TEST_F(DesktopActionsTable, ShowItemWithoutFileManagerOpensTheFolderThatHoldsIt)
{
    desktop.dbus->refuse("ShowItems", "The name org.freedesktop.FileManager1 was not provided by any .service files");
    ASSERT_TRUE(run(desktop.actions->show_item("/home/ana/Downloads/debian-12.iso")));
    ASSERT_TRUE(run(desktop.actions->show_item("/home/ana/Downloads/")));
    EXPECT_EQ(desktop.dbus->calls(), (std::vector<DbusCall>{
                                         show_items("file:///home/ana/Downloads/debian-12.iso"),
                                         show_items("file:///home/ana/Downloads"),
                                     }));
    EXPECT_EQ(desktop.launcher->launched(), (std::vector<Argv>{
                                                {"xdg-open", "/home/ana/Downloads"},
                                                {"xdg-open", "/home/ana"},
                                            }));

    desktop.launcher->refuse("xdg-open", "No such file or directory");
    EXPECT_EQ(run(desktop.actions->show_item("/home/ana/x")).error().message, "No such file or directory");
}

// A relative path is made absolute, so the opener can never read it as an option ("-h") or a URL ("mailto:").
TEST_F(DesktopActionsTable, RelativePathsReachTheOpenerAbsolute)
{
    auto const here = std::filesystem::current_path();
    ASSERT_TRUE(desktop.actions->open_path("-h"));
    ASSERT_TRUE(desktop.actions->open_path("mailto:ana@example.com"));
    ASSERT_TRUE(desktop.actions->open_path("/home/ana/../ana/./Downloads"));
    EXPECT_EQ(desktop.launcher->launched(), (std::vector<Argv>{
                                                {"xdg-open", (here / "-h").string()},
                                                {"xdg-open", (here / "mailto:ana@example.com").string()},
                                                {"xdg-open", "/home/ana/Downloads"},
                                            }));
}

struct UriCase
{
    std::string path;
    std::string uri;
};

TEST(FileUri, EncodesEveryByteButUnreservedAndSlash)
{
    auto const cases = std::vector<UriCase>{
        {"/", "file:///"},
        {"/home/ana/Downloads/debian-12.iso", "file:///home/ana/Downloads/debian-12.iso"},
        {"/a b/c%d#e?f", "file:///a%20b/c%25d%23e%3Ff"},
        {"/r\xC3\xA9sum\xC3\xA9~_.pdf", "file:///r%C3%A9sum%C3%A9~_.pdf"},
        {"/bad\xFF&;'\"", "file:///bad%FF%26%3B%27%22"},
    };
    for (auto const& [path, uri] : cases) {
        EXPECT_EQ(platform::file_uri(path), uri) << path;
    }
}

} // namespace
} // namespace corvantile::test
