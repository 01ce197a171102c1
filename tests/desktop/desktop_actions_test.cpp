/*
 * Checks the desktop actions one layer below the commands: what they send to D-Bus or start, which
 * fallback follows a refusal, and how the opener's end becomes an error text. The fixture's tests
 * run over a fake desktop that records calls and is told how to answer, while one test runs a
 * shell script as the opener through the real POSIX launcher. Opening, showing and power actions
 * are coroutines driven to their end on an io_context; run_shell_command answers directly. The
 * last test covers the file URI encoding alone.
 */
#include "platform/desktop/desktop_actions.hpp"

#include "tests/desktop/fake_desktop_platform.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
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

    // An awaitable does nothing until it is run, so an action called without this would record no
    // call and give no result to check.
    platform::ActionResult run(boost::asio::awaitable<platform::ActionResult> action)
    {
        return run_async(io, std::move(action));
    }
};

// The false that Suspend and Hibernate carry is logind's interactive flag: the user is not to be
// prompted for authorization.
DbusCall logind(std::string method, std::vector<platform::DbusValue> args)
{
    return DbusCall{
        Bus::System,       "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        std::move(method), std::move(args)};
}

// Takes the finished URI as text, so the percent-encoding is spelled out in the test and not
// computed by the code it checks.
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
    ASSERT_TRUE(run(desktop.actions->open_path("/home/ana/Downloads/a & b.iso")));
    // The quotes, && and $HOME must arrive unexpanded in one argument, since sh -c takes its whole
    // script from a single string.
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

    EXPECT_EQ(run(desktop.actions->open_path("/tmp")).error().message, "No such file or directory");
    EXPECT_EQ(desktop.actions->run_shell_command("true").error().message, "Permission denied");
    EXPECT_EQ(run(desktop.actions->suspend()).error().message, "Interactive authentication required.");
    EXPECT_EQ(run(desktop.actions->hibernate()).error().message, "Not enough swap space for hibernation");
    EXPECT_EQ(run(desktop.actions->schedule_power_off()).error().message, "Access denied");
}

TEST_F(DesktopActionsTable, ShowItemWithoutFileManagerOpensTheFolderThatHoldsIt)
{
    desktop.dbus->refuse("ShowItems", "The name org.freedesktop.FileManager1 was not provided by any .service files");
    ASSERT_TRUE(run(desktop.actions->show_item("/home/ana/Downloads/debian-12.iso")));
    // The trailing slash has to go before the parent is taken: std::filesystem gives
    // "/home/ana/Downloads" as the parent of "/home/ana/Downloads/", which would open the folder
    // itself and not /home/ana, which holds it.
    ASSERT_TRUE(run(desktop.actions->show_item("/home/ana/Downloads/")));
    // A refused call is still recorded, so the list shows that the file manager is asked first
    // both times.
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

// An empty status means a signal ended the process and left no exit code; an empty failure means
// the open must succeed.
struct OpenerEndCase
{
    char const* name;
    platform::ExitStatus status;
    std::optional<std::string> failure;
};

// What xdg-open's exit codes say; a failed opener answers its reason, a successful one nothing.
TEST_F(DesktopActionsTable, OpenPathAnswersHowTheOpenerEnded)
{
    // Codes 1 to 4 have a text of their own; a code outside them, such as 9, is named in a general
    // one.
    auto const cases = std::vector<OpenerEndCase>{
        {"opened", {0}, std::nullopt},
        {"bad arguments", {1}, "The opener did not understand its arguments"},
        {"no such file", {2}, "The file does not exist"},
        {"no application found", {3}, "No application is set to open this type of file"},
        {"application failed", {4}, "No application could open the file"},
        {"other code", {9}, "The opener failed with exit code 9"},
        {"killed", {std::nullopt}, "The opener was ended by a signal"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.launcher->end_with("xdg-open", c.status);
        auto const opened = run(desktop.actions->open_path("/home/ana/Downloads/a.odd"));
        // Folds success and failure into one optional so a single comparison covers both; error()
        // is read only when there is one.
        EXPECT_EQ(opened.has_error() ? std::optional{opened.error().message} : std::nullopt, c.failure);
    }
}

// A stand-in opener run by the real launcher: it keeps its pid and argument beside itself, then ends with the code
// in "<opener>.code", or keeps running when that says "run".
std::filesystem::path write_opener(std::filesystem::path const& folder)
{
    auto const opener = folder / "opener";
    // exec replaces the shell with sleep under the same pid, so the pid written down is that of
    // the process to kill later. Without it, the kill would end the shell and leave sleep running.
    std::ofstream{opener} << "#!/bin/sh\n"
                             "echo $$ > \"$0.pid\"\n"
                             "printf '%s' \"$1\" > \"$0.argument\"\n"
                             "code=$(cat \"$0.code\")\n"
                             "[ \"$code\" = run ] && exec sleep 30\n"
                             "exit \"$code\"\n";
    // A file made by ofstream has no execute bit, so the launcher could not start it.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    return opener;
}

// A missing file gives an empty string, not an error; std::stoi would then throw on it.
std::string read_text(std::filesystem::path const& path)
{
    auto in = std::ifstream{path};
    return std::string{std::istreambuf_iterator<char>{in}, {}};
}

// The real launcher reports the opener's end to the waiting action; an opener still running after the settle
// time runs the application itself and counts as a success.
TEST(DesktopActionsOpener, AnswersHowARealOpenerEnded)
{
    auto const sandbox = Sandbox{};
    auto const opener = write_opener(sandbox.path());
    // Has to be longer than the script needs to write its files and exit, or codes 2 and 3 would
    // count as successes, and shorter than its 30 seconds of sleep, or the "run" case would see a
    // normal end.
    auto const settle_time = std::chrono::seconds(2);
    auto const actions =
        platform::DesktopActions{std::make_shared<platform::PosixProcessLauncher>(), std::make_shared<RecordingDbus>(),
                                 &std::chrono::system_clock::now, platform::Opener{opener.string(), settle_time}};
    auto io = boost::asio::io_context{};
    auto const file = sandbox / "notes.odd";
    // The code file is written and closed before the launch, because the script reads it as it
    // runs. Opening it again truncates it, so no earlier code is left over.
    auto const open_with_code = [&](std::string const& code) {
        std::ofstream{opener.string() + ".code"} << code;
        return run_async(io, actions.open_path(file));
    };

    EXPECT_TRUE(open_with_code("0"));
    EXPECT_EQ(read_text(opener.string() + ".argument"), file.string());
    EXPECT_EQ(open_with_code("3").error().message, "No application is set to open this type of file");
    EXPECT_EQ(open_with_code("2").error().message, "The file does not exist");

    auto const before = std::chrono::steady_clock::now();
    EXPECT_TRUE(open_with_code("run"));
    // Success must come only after the full wait, which rules out an action that never waits for
    // the opener's end.
    EXPECT_GE(std::chrono::steady_clock::now() - before, settle_time);
    // kill returns 0 when the pid still exists, so this checks that the action left the opener in
    // place, and it also cuts the 30 seconds of sleep short.
    EXPECT_EQ(::kill(std::stoi(read_text(opener.string() + ".pid")), SIGKILL), 0);
}

// A relative path is made absolute, so the opener can never read it as an option ("-h") or a URL ("mailto:").
TEST_F(DesktopActionsTable, RelativePathsReachTheOpenerAbsolute)
{
    auto const here = std::filesystem::current_path();
    ASSERT_TRUE(run(desktop.actions->open_path("-h")));
    ASSERT_TRUE(run(desktop.actions->open_path("mailto:ana@example.com")));
    // An absolute path is tidied as well: "ana/.." cancels out and "." drops, which leaves
    // /home/ana/Downloads.
    ASSERT_TRUE(run(desktop.actions->open_path("/home/ana/../ana/./Downloads")));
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
    // The encoding works on bytes, not characters: C3 A9, one letter in UTF-8, gives %C3%A9, and
    // FF, which is not valid UTF-8, still gives %FF. A percent sign in a name becomes %25, or a
    // reader would take it for the start of an escape. In new rows, mind that a \x escape swallows
    // all hex digits that follow it.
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
