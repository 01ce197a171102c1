/*
 * Runs a small stub program from different folder layouts and checks what it restarts into. Each
 * test copies the stub to a path, starts it, waits for exit status 0 and reads the lines it left
 * in a log. Process ids in those lines show whether the restart replaced the process or started
 * another one.
 */
#include "apps/desktop/program/updater/per_user_install.hpp"

#include "tests/desktop/updater/install_tree.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The lines "<pid> <version>" the stub and what it restarted into printed.
std::vector<std::pair<std::string, std::string>> reports_of(fs::path const& log)
{
    auto reports = std::vector<std::pair<std::string, std::string>>{};
    auto lines = std::istringstream{read_file(log)};
    auto pid = std::string{};
    auto version = std::string{};
    // Words are read in pairs, and an incomplete pair at the end is dropped.
    while (lines >> pid >> version) {
        reports.emplace_back(pid, version);
    }
    return reports;
}

TEST(RestartTest, APerUserInstallRestartsIntoTheCurrentVersionUnderTheSameProcess)
{
    auto const sandbox = Sandbox{};
    auto const root = sandbox / "install";
    auto const old_program = root / "versions/1.0.0/bin/corvantile-downloader";
    fs::create_directories(old_program.parent_path());
    // The stub is copied into the version folder so that the running program's own path lies
    // inside the install.
    fs::copy_file(CV_RESTART_STUB, old_program);
    // The newer version is a shell script, and its $$ expands to the shell's own process id, which
    // gives the same line format as the stub.
    write_program(root / "versions/1.1.0/bin/corvantile-downloader", "echo \"$$ 1.1.0\"");
    fs::create_directory_symlink("versions/1.1.0", root / "current"); // as an install leaves it

    auto const log = sandbox / "restart.log";
    auto const pid = start_program(old_program, {}, log);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(wait_for_exit(pid, 20s), 0) << read_file(log);
    auto const reports = reports_of(log);
    ASSERT_EQ(reports.size(), 2U) << read_file(log);
    EXPECT_EQ(reports[0], std::pair(std::to_string(pid), std::string{"1.0.0"}));
    // The second line must carry the pid the test started, because exec keeps the process id while
    // a child process would have a new one.
    EXPECT_EQ(reports[1], std::pair(std::to_string(pid), std::string{"1.1.0"}));
}

TEST(RestartTest, AnyOtherProgramRestartsItself)
{
    auto const sandbox = Sandbox{};
    // A folder shaped like an install but without its `current` link is none.
    for (auto const* place : {"build/bin/corvantile-downloader", "install/versions/1.0.0/bin/corvantile-downloader"}) {
        auto const program = sandbox / place;
        fs::create_directories(program.parent_path());
        fs::copy_file(CV_RESTART_STUB, program);
        auto const log = sandbox / "restart.log";
        auto const pid = start_program(program, {}, log);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(wait_for_exit(pid, 20s), 0) << read_file(log);
        // Both lines are expected to be identical: the first run prints and restarts, and the
        // second, seeing "--again", prints and exits.
        auto const same = std::pair(std::to_string(pid), std::string{"1.0.0"});
        EXPECT_EQ(reports_of(log), (std::vector{same, same})) << place;
    }
}

} // namespace
} // namespace corvantile::test
