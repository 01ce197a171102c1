/*
 * Checks the desktop entry that starts the program at login, from the file's text up to the
 * setting that controls it. The first test calls the platform functions directly and has
 * desktop-file-validate judge each result. The fixture after it puts a recording callback in place
 * of the application's own and drives it through the settings commands, so the second test sees
 * both the file and how often it was written.
 */
#include "platform/desktop/autostart.hpp"

#include "tests/desktop/core_commands_fixture.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

// desktop-file-validate's verdict on `file`: its status and what it printed.
std::pair<int, std::string> validate(std::filesystem::path const& file)
{
    // The output file lies beside the checked one and is removed before returning, because the
    // test later expects that folder to be empty.
    auto const output = file.parent_path() / "validate.out";
    auto const command = "desktop-file-validate '" + file.string() + "' >'" + output.string() + "' 2>&1";
    auto const status = std::system(command.c_str()); // NOLINT(concurrency-mt-unsafe, cert-env33-c)
    auto text = read_file(output);
    std::filesystem::remove(output);
    // The system call returns a wait status, from which the exit code has to be extracted; -1
    // stands for a command that did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(Autostart, TheEntryStartsTheProgramByItsPathInTheTrayAndPassesTheValidator)
{
    struct Case
    {
        char const* program;
        char const* exec; // the Exec line as written in the file
    };
    // Two layers of escaping apply. Inside quotes "$" becomes "\$", and the file's string rules
    // then double the backslash, giving "\\$"; one backslash in the path ends up as four. A
    // percent sign is doubled because a single one starts a field code, but it needs no quotes by
    // itself, as "/opt/50%/cv" shows.
    auto const cases = std::vector<Case>{
        {"/usr/bin/corvantile-downloader", "Exec=/usr/bin/corvantile-downloader --autostart"},
        {"/home/ana/My Apps/cv", R"(Exec="/home/ana/My Apps/cv" --autostart)"},
        {"/opt/a$b%c`d", R"(Exec="/opt/a\\$b%%c\\`d" --autostart)"},
        {"/opt/50%/cv", "Exec=/opt/50%%/cv --autostart"},
        {R"(/opt/back\slash/cv)", R"(Exec="/opt/back\\\\slash/cv" --autostart)"},
    };
    auto const sandbox = Sandbox{};
    auto const environment = platform::KnownFolderEnvironment{.home = sandbox.path().string(),
                                                              .xdg_config_home = (sandbox / "config").string()};
    auto const file = platform::autostart_file(environment, "com.corvantile.downloader");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, sandbox / "config" / "autostart" / "com.corvantile.downloader.desktop");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        auto const entry = platform::AutostartEntry{
            .identifier = "com.corvantile.downloader", .name = "Corvantile Downloader", .program = c.program};
        // The call returns an error, so a false result means success. The same file is overwritten
        // in each round.
        ASSERT_FALSE(platform::set_autostart(*file, entry, true));
        // Compares the complete text, so an extra line or a changed order fails too.
        EXPECT_EQ(read_file(*file), std::string{"[Desktop Entry]\n"
                                                "Type=Application\n"
                                                "Name=Corvantile Downloader\n"} +
                                        c.exec +
                                        "\n"
                                        "Icon=com.corvantile.downloader\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
        auto const [status, output] = validate(*file);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "");
    }
    // Removal needs only the path, so an empty entry will do.
    ASSERT_FALSE(platform::set_autostart(*file, {}, false));
    EXPECT_FALSE(std::filesystem::exists(*file));
    EXPECT_FALSE(platform::set_autostart(*file, {}, false)) << "removing an absent entry is no error";
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator{file->parent_path()}, {}),
              std::vector<std::filesystem::path>{})
        << "no temporary file is left";

    // A relative XDG_CONFIG_HOME does not count, so the path falls back to ".config" under the
    // home folder.
    auto const without_config_home =
        platform::KnownFolderEnvironment{.home = "/home/ana", .xdg_config_home = "relative"};
    EXPECT_EQ(platform::autostart_file(without_config_home, "x"),
              std::filesystem::path{"/home/ana/.config/autostart/x.desktop"});
    // With neither folder known there is no place for the entry, and the result is empty.
    EXPECT_EQ(platform::autostart_file(platform::KnownFolderEnvironment{}, "x"), std::nullopt);
}

class StartOnBootCommands : public CoreCommandsFixture
{
protected:
    void SetUp() override
    {
        CoreCommandsFixture::SetUp();
        // Replaces the callback on the host that the base SetUp prepared, so the base call has to
        // come first.
        bind(host(), [this](desktop::CommandContext& context) {
            context.desktop.start_on_boot = [this](bool enabled) {
                auto const lock = std::scoped_lock{mutex_};
                // Recorded before the file is touched, so an attempt that fails is counted as
                // well.
                writes_.push_back(enabled);
                return platform::set_autostart(file_,
                                               platform::AutostartEntry{.identifier = "com.corvantile.downloader",
                                                                        .name = "Corvantile Downloader",
                                                                        .program = "/usr/bin/corvantile-downloader"},
                                               enabled);
            };
        });
    }

    // Reads the current settings, changes two fields and sends the whole record back, since an
    // update with only some fields is refused. The second field lets a test change something other
    // than start_on_boot.
    void set(bool start_on_boot, std::uint32_t retries)
    {
        auto const current = call("get_settings", nlohmann::json::object());
        ASSERT_TRUE(current.ok) << current.text;
        auto record = nlohmann::json::parse(current.text);
        record["start_on_boot"] = start_on_boot;
        record["max_retries"] = retries;
        auto const reply = call("update_settings", {{"settings", record}});
        ASSERT_TRUE(reply.ok) << reply.text;
    }

    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<bool> writes()
    {
        auto const lock = std::scoped_lock{mutex_};
        return writes_;
    }

    std::filesystem::path const file_ = sandbox / "config" / "autostart" / "com.corvantile.downloader.desktop";
    std::mutex mutex_;
    std::vector<bool> writes_;
};

// The list of writes grows only when start_on_boot flips: the sequence off, on, on, off leaves
// exactly true and false, although each step sends a full update.
TEST_F(StartOnBootCommands, TheEntryIsWrittenAndRemovedOnlyWhenTheSettingChanges)
{
    set(false, 3);
    EXPECT_EQ(writes(), std::vector<bool>{}) << "off and off: nothing to do";
    set(true, 3);
    EXPECT_TRUE(std::filesystem::exists(file_));
    set(true, 4);
    EXPECT_EQ(writes(), std::vector<bool>{true}) << "another setting changed, this one did not";
    set(false, 4);
    EXPECT_FALSE(std::filesystem::exists(file_));
    EXPECT_EQ(writes(), (std::vector<bool>{true, false}));

    // A record with a single field is incomplete, so the command fails before the callback is
    // reached.
    auto const refused = call("update_settings", {{"settings", {{"start_on_boot", true}}}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(writes(), (std::vector<bool>{true, false})) << "a refused update writes nothing";
}

} // namespace
} // namespace corvantile::test
