/*
 * Sends desktop commands as JSON through the fake host and the bound dispatcher, then compares the
 * reply with the D-Bus calls recorded and the programs launched. The recording desktop stands in
 * for the bus and the launcher, while the files and folders are real ones in the sandbox. The
 * recorders add up within a test, so an expectation lists what has happened so far, in order.
 * Refusals and exit statuses have to be set before the command they should affect.
 */
#include "tests/desktop/desktop_commands_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using desktop::host::failure_reply;
using platform::Bus;
using platform::DbusCall;
using Argv = std::vector<std::string>;

using DesktopActionCommands = DesktopCommandsFixture;

// The expected URI is built with platform::file_uri, so these tests check which path was chosen,
// not how it is encoded.
DbusCall show_items(std::filesystem::path const& item)
{
    return DbusCall{Bus::Session,
                    "org.freedesktop.FileManager1",
                    "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1",
                    "ShowItems",
                    {std::vector<std::string>{platform::file_uri(item)}, std::string{}}};
}

// logind listens on the system bus, unlike the file manager, which lives on the session bus.
DbusCall logind(std::string method, std::vector<platform::DbusValue> args)
{
    return DbusCall{
        Bus::System,       "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        std::move(method), std::move(args)};
}

// An ofstream does not create folders and would fail without a word, so the parents come first.
// The temporary stream closes at the end of its statement, so the content is written out before a
// command looks for the file.
void write_file(std::filesystem::path const& path)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream{path} << "data";
}

TEST_F(DesktopActionCommands, ShowInFolderSelectsThePathOrItsRemainingParent)
{
    auto const file = sandbox / "Downloads" / "a & b.iso";
    write_file(file);
    // Never created, but its folder exists, so the expected selection is the folder itself.
    auto const gone = sandbox / "Downloads" / "deleted.iso";

    EXPECT_EQ(call("show_in_folder", {{"path", file.string()}}), null_reply());
    EXPECT_EQ(call("show_in_folder", {{"path", gone.string()}}), null_reply());
    EXPECT_EQ(desktop.dbus->calls(), (std::vector<DbusCall>{show_items(file), show_items(sandbox / "Downloads")}));

    // The message names the path exactly as passed.
    auto const passed = (sandbox / "Nowhere").string() + "//deleted.iso";
    EXPECT_EQ(call("show_in_folder", {{"path", passed}}), failure_reply("Path does not exist: " + passed));
    // Still two: with the parent missing as well, the command fails before it asks the file
    // manager.
    EXPECT_EQ(desktop.dbus->calls().size(), 2U);
    EXPECT_EQ(desktop.launcher->launched(), std::vector<Argv>{});
}

TEST_F(DesktopActionCommands, ShowInFolderFallsBackToOpeningTheFolder)
{
    auto const file = sandbox / "Downloads" / "debian-12.iso";
    write_file(file);
    desktop.dbus->refuse("ShowItems", "The name org.freedesktop.FileManager1 was not provided by any .service files");

    EXPECT_EQ(call("show_in_folder", {{"path", file.string()}}), null_reply());
    // The folder is opened, not the file: handing the .iso to xdg-open would start the application
    // that handles it.
    EXPECT_EQ(desktop.launcher->launched(), (std::vector<Argv>{{"xdg-open", (sandbox / "Downloads").string()}}));

    // With both ways refused, the reply carries the launcher's text, not the earlier D-Bus one.
    desktop.launcher->refuse("xdg-open", "No such file or directory");
    EXPECT_EQ(call("show_in_folder", {{"path", file.string()}}), failure_reply("No such file or directory"));
}

TEST_F(DesktopActionCommands, OpenFolderCreatesMissingFoldersAndOpensAFilesFolder)
{
    auto const missing = sandbox / "new" / "nested" / "folder";
    auto const file = sandbox / "Downloads" / "debian-12.iso";
    write_file(file);

    EXPECT_EQ(call("open_folder", {{"path", missing.string()}}), null_reply());
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    EXPECT_EQ(call("open_folder", {{"path", file.string()}}), null_reply());
    EXPECT_EQ(call("open_folder", {{"path", sandbox.path().string()}}), null_reply());
    EXPECT_EQ(desktop.launcher->launched(), (std::vector<Argv>{
                                                {"xdg-open", missing.string()},
                                                {"xdg-open", (sandbox / "Downloads").string()},
                                                {"xdg-open", sandbox.path().string()},
                                            }));
}

TEST_F(DesktopActionCommands, OpenFolderFailuresAnswerTheirTexts)
{
    auto const file = sandbox / "plain.txt";
    write_file(file);
    // plain.txt is a regular file, so no folder can be made beneath it. The system's text follows
    // the fixed prefix, and the empty launch list shows that the command stops there.
    EXPECT_EQ(call("open_folder", {{"path", (file / "sub").string()}}),
              failure_reply("Failed to create directory: Not a directory"));
    EXPECT_EQ(desktop.launcher->launched(), std::vector<Argv>{});

    desktop.launcher->refuse("xdg-open", "No such file or directory");
    EXPECT_EQ(call("open_folder", {{"path", sandbox.path().string()}}), failure_reply("No such file or directory"));
}

// The path reaches the opener as one argument, also when it does not exist or holds shell syntax.
TEST_F(DesktopActionCommands, OpenFileHandsThePathOverAsItIs)
{
    auto const odd = (sandbox / "gone $(touch x) & b;c.iso").string();
    EXPECT_EQ(call("open_file", {{"path", odd}}), null_reply());
    EXPECT_EQ(desktop.launcher->launched(), (std::vector<Argv>{{"xdg-open", odd}}));

    desktop.launcher->refuse("xdg-open", "Permission denied");
    EXPECT_EQ(call("open_file", {{"path", odd}}), failure_reply("Permission denied"));
}

// The opener's end decides the answer: one that found no application says so.
TEST_F(DesktopActionCommands, OpenFileAndOpenFolderAnswerWhyTheOpenerFailed)
{
    // The opener starts and then ends with 3, unlike refuse, which makes the start itself fail.
    desktop.launcher->end_with("xdg-open", platform::ExitStatus{3});
    auto const expected = failure_reply("No application is set to open this type of file");
    EXPECT_EQ(call("open_file", {{"path", (sandbox / "notes.odd").string()}}), expected);
    EXPECT_EQ(call("open_folder", {{"path", sandbox.path().string()}}), expected);
}

// One row of the table. An empty calls or launched list is an expectation too: nothing went to the
// bus, or nothing was started.
struct PostActionCase
{
    nlohmann::json args;
    desktop::host::CommandReply reply;
    std::vector<DbusCall> calls;
    std::vector<Argv> launched;
};

TEST_F(DesktopActionCommands, PostActionsFollowTheirWords)
{
    // ScheduleShutdown takes an unsigned 64-bit time in microseconds: 1,714,555,830 seconds times
    // 1,000,000. That is 30 seconds after 1,714,555,800, so the value is tied to the fake
    // desktop's clock.
    auto const in_30_seconds = std::uint64_t{1'714'555'830'000'000};
    // Action words match exactly: a capital letter or a trailing space makes them unknown, and the
    // reply quotes the word unchanged. For run_command an empty string still counts as a command,
    // while null and a missing key do not.
    auto const cases = std::vector<PostActionCase>{
        {{{"action", "none"}}, null_reply(), {}, {}},
        {{{"action", "notify"}, {"command", "ignored"}}, null_reply(), {}, {}},
        {{{"action", "sleep"}}, null_reply(), {logind("Suspend", {false})}, {}},
        {{{"action", "hibernate"}}, null_reply(), {logind("Hibernate", {false})}, {}},
        {{{"action", "shutdown"}},
         null_reply(),
         {logind("ScheduleShutdown", {std::string{"poweroff"}, in_30_seconds})},
         {}},
        {{{"action", "run_command"}, {"command", "notify-send done && rm -f ~/x"}},
         null_reply(),
         {},
         {{"sh", "-c", "notify-send done && rm -f ~/x"}}},
        {{{"action", "run_command"}, {"command", ""}}, null_reply(), {}, {{"sh", "-c", ""}}},
        {{{"action", "run_command"}, {"command", nullptr}}, failure_reply("No command provided"), {}, {}},
        {{{"action", "run_command"}}, failure_reply("No command provided"), {}, {}},
        {{{"action", "Shutdown"}}, failure_reply("Unknown action: Shutdown"), {}, {}},
        {{{"action", "sleep "}}, failure_reply("Unknown action: sleep "), {}, {}},
        {{{"action", ""}}, failure_reply("Unknown action: "), {}, {}},
    };
    for (auto const& [args, reply, calls, launched] : cases) {
        SCOPED_TRACE(args.dump());
        // The fixture's copy shares its recorders with fresh, so each row starts with empty lists
        // and can read them from here.
        auto fresh = FakeDesktop{};
        desktop = fresh;
        // Needed after the swap: bind copies desktop.actions into the dispatcher's context, so the
        // dispatcher bound earlier would go on recording into the previous desktop.
        bind(host());
        EXPECT_EQ(call("execute_post_action", args), reply);
        EXPECT_EQ(fresh.dbus->calls(), calls);
        EXPECT_EQ(fresh.launcher->launched(), launched);
    }
}

TEST_F(DesktopActionCommands, PostActionFailuresNameTheAction)
{
    // Refusals are keyed by method or program name, so all four can be set up front without
    // disturbing each other.
    desktop.dbus->refuse("Suspend", "Interactive authentication required.");
    desktop.dbus->refuse("Hibernate", "Not enough suitable swap space for hibernation available on compatible block "
                                      "devices and file systems");
    desktop.dbus->refuse("ScheduleShutdown", "Access denied");
    desktop.launcher->refuse("sh", "No such file or directory");

    EXPECT_EQ(call("execute_post_action", {{"action", "sleep"}}),
              failure_reply("Failed to sleep: Interactive authentication required."));
    EXPECT_EQ(call("execute_post_action", {{"action", "hibernate"}}),
              failure_reply("Failed to hibernate: Not enough suitable swap space for hibernation available on "
                            "compatible block devices and file systems"));
    EXPECT_EQ(call("execute_post_action", {{"action", "shutdown"}}),
              failure_reply("Failed to shutdown: Access denied"));
    EXPECT_EQ(call("execute_post_action", {{"action", "run_command"}, {"command", "true"}}),
              failure_reply("Failed to run command: No such file or directory"));
}

} // namespace
} // namespace corvantile::test
