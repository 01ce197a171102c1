/*
 * Installs real tar packages into a small install tree and checks what is left on disk. The
 * fixture lays out version 1.0.0 with a current link, and helpers build a package from a folder
 * that the test fills. A good package must add its version and move the link. For each fault, a
 * fingerprint of the tree is taken before and after the attempt, and the two must be equal.
 * Nothing is mocked: tar and the packaged shell scripts run as processes.
 */
#include "apps/desktop/program/updater/staged_install.hpp"

#include "tests/desktop/updater/install_tree.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using updater::install_package;
using updater::StagedInstallSettings;

// Starts each test with the layout of an existing install: versions/1.0.0 with a program in it,
// and current as a link to it. The link target is relative to the root, the same form the tests
// expect after an update.
class StagedInstallTest : public ::testing::Test
{
protected:
    Sandbox sandbox_;
    fs::path root_ = sandbox_ / "install";
    StagedInstallSettings settings_{root_, "/usr/bin:/bin"};

    void SetUp() override
    {
        write_program(root_ / "versions/1.0.0/bin/corvantile-downloader", "echo 1.0.0");
        fs::create_directory_symlink("versions/1.0.0", root_ / "current");
    }

    // A package made from the tree `fill` writes into a fresh folder.
    [[nodiscard]] fs::path package_of(std::string const& name, std::function<void(fs::path const&)> const& fill)
    {
        auto const tree = sandbox_ / ("tree-" + name);
        fs::create_directories(tree);
        fill(tree);
        auto const package = sandbox_ / (name + ".tar.gz");
        // With -C and "." the members are named relative to the tree, so bin/ and share/ sit at
        // the top of the package.
        run_tar({"-czf", package.string(), "-C", tree.string(), "."}, sandbox_ / "tar.log");
        return package;
    }

    // Every call writes the same tree-release folder and release.tar.gz, so a later call replaces
    // the package of an earlier one. Build it just before it is used and do not keep two at once.
    [[nodiscard]] fs::path release(std::string const& program_body)
    {
        return package_of("release", [&](fs::path const& tree) {
            write_program(tree / "bin/corvantile-downloader", program_body);
            write_file(tree / "share/readme.txt", "1.1.0");
        });
    }
};

TEST_F(StagedInstallTest, AGoodPackageBecomesCurrentAndTheOldVersionStays)
{
    auto const installed = install_package(settings_, release("echo 1.1.0"), "1.1.0");
    ASSERT_TRUE(installed) << installed.error().message;
    // The version folder, the link target and a file read through the link are checked separately,
    // so a link that moved to an incomplete folder would still fail.
    EXPECT_EQ(*installed, root_ / "versions/1.1.0");
    EXPECT_EQ(fs::read_symlink(root_ / "current"), fs::path{"versions/1.1.0"});
    EXPECT_EQ(read_file(root_ / "current/share/readme.txt"), "1.1.0");
    EXPECT_TRUE(fs::exists(root_ / "versions/1.0.0/bin/corvantile-downloader"));
    auto names = std::vector<std::string>{};
    for (auto const& entry : fs::directory_iterator{root_}) {
        names.push_back(entry.path().filename().string());
    }
    for (auto const& entry : fs::directory_iterator{root_ / "versions"}) {
        names.push_back("versions/" + entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    // Matching the full list, rather than looking for expected names, is what exposes leftovers.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"current", "versions", "versions/1.0.0", "versions/1.1.0"}))
        << "no staging folder or spare link is left";
}

// Each fault must leave the install root exactly as it was: `current` on 1.0.0 and nothing new in versions/.
TEST_F(StagedInstallTest, FaultsLeaveTheInstallRootUntouched)
{
    struct Case
    {
        char const* name;
        std::function<fs::path()> package;
        char const* error;
        // Both hooks do nothing by default, so only cases that must disturb the process or the
        // tree give them. Whatever before changes, after has to put back, because all cases share
        // one install root.
        std::function<void()> before = [] {};
        std::function<void()> after = [] {};
    };
    // Only the soft limit is lowered to 65536 bytes, so the test can raise it again. Child
    // processes inherit it, which is how it reaches the tar that the install runs. The 1 MiB file
    // in that case is well above it.
    auto const size_limit = rlimit{64 * 1024, RLIM_INFINITY};
    auto saved_limit = rlimit{};
    ::getrlimit(RLIMIT_FSIZE, &saved_limit);
    // The cases follow the stages of an install, from reading the package through unpacking and
    // running the new program to switching the link. The later ones matter most for cleaning up,
    // since by then files have been unpacked and must be gone again.
    Case const cases[] = {
        {"unpack fails",
         [&] {
             auto const path = sandbox_ / "broken.tar.gz";
             write_file(path, random_bytes(4096, 5));
             return path;
         },
         "tar could not read the package"},
        // Files above 64 KiB are refused to tar (EFBIG and SIGXFSZ) once the listing has passed.
        {"write refused",
         [&] {
             return package_of("large", [](fs::path const& tree) {
                 write_program(tree / "bin/corvantile-downloader", "echo 1.1.0");
                 write_file(tree / "share/large.bin", random_bytes(1024 * 1024, 9));
             });
         },
         "tar could not unpack the package", [&] { ::setrlimit(RLIMIT_FSIZE, &size_limit); },
         [&] { ::setrlimit(RLIMIT_FSIZE, &saved_limit); }},
        {"absolute member",
         [&] {
             auto const outside = sandbox_ / "outside.txt";
             write_file(outside, "x");
             auto const package = sandbox_ / "absolute.tar.gz";
             // GNU tar strips the leading slash from member names unless -P is given, and without
             // it the package would hold an ordinary relative member.
             run_tar({"-czPf", package.string(), outside.string()}, sandbox_ / "tar.log");
             return package;
         },
         "the package has an absolute member"},
        {"member with ..",
         [&] {
             write_file(sandbox_ / "outside.txt", "x");
             fs::create_directories(sandbox_ / "inner");
             auto const package = sandbox_ / "dotdot.tar.gz";
             // The inner folder stays empty and only gives tar a place from which the file is
             // named with "..". Here too -P keeps the name as given.
             run_tar({"-czPf", package.string(), "-C", (sandbox_ / "inner").string(), "../outside.txt"},
                     sandbox_ / "tar.log");
             return package;
         },
         "the package has a member outside its folder \"../outside.txt\""},
        {"no program",
         [&] { return package_of("empty", [](fs::path const& tree) { write_file(tree / "readme.txt", "x"); }); },
         "the package has no program bin/corvantile-downloader"},
        {"program cannot be run",
         [&] {
             return package_of("not-executable", [](fs::path const& tree) {
                 // Mode 0644 has no execute bit, so the system refuses to run the script.
                 write_program(tree / "bin/corvantile-downloader", "echo 1.1.0", fs::perms{0644});
             });
         },
         "the new program could not be started: Permission denied"},
        {"program fails", [&] { return release("exit 1"); }, "the new program failed when asked for its version"},
        {"wrong version", [&] { return release("echo 1.0.9"); },
         "the new program reports version \"1.0.9\", not 1.1.0"},
        {"version installed already", [&] { return release("echo 1.1.0"); }, "version 1.1.0 is installed already",
         [&] { fs::create_directories(root_ / "versions/1.1.0"); }, [&] { fs::remove(root_ / "versions/1.1.0"); }},
        {"current cannot be replaced", [&] { return release("echo 1.1.0"); }, "the current link could not be replaced",
         [&] {
             fs::remove(root_ / "current");
             // A directory with something in it stands where the link belongs, so a new link
             // cannot simply take its place.
             fs::create_directories(root_ / "current/keep");
         },
         [&] {
             fs::remove_all(root_ / "current");
             fs::create_directory_symlink("versions/1.0.0", root_ / "current");
         }},
    };
    for (auto const& c : cases) {
        // The package is built before the hook runs, so a lowered file size limit does not hit the
        // tar that makes it. The fingerprint comes after the hook, so the deliberate disturbance
        // counts as part of the starting state.
        auto const package = c.package();
        c.before();
        auto const before = tree_fingerprint(root_);
        auto const installed = install_package(settings_, package, "1.1.0");
        auto const after = tree_fingerprint(root_);
        // Restoring comes ahead of the assertions, because a failed ASSERT leaves the test at once
        // and would otherwise keep the file size limit in place for the rest of the process.
        c.after();
        ASSERT_FALSE(installed) << c.name;
        EXPECT_TRUE(installed.error().message.starts_with(std::string{"The update could not be installed: "} + c.error))
            << c.name << ": " << installed.error().message;
        EXPECT_EQ(after, before) << c.name;
    }
    // With every hook undone, the link must still name the version the fixture installed.
    EXPECT_EQ(fs::read_symlink(root_ / "current"), fs::path{"versions/1.0.0"});
}

TEST_F(StagedInstallTest, OnlyAPerUserInstallWithAVersionNameIsWritten)
{
    auto const package = release("echo 1.1.0");
    auto const not_installed = StagedInstallSettings{sandbox_ / "build", settings_.search_path};
    // The root exists but is empty, so the refusal comes from the absence of an install layout and
    // not from a missing folder. It must also stay empty afterwards.
    fs::create_directories(not_installed.root);
    auto const refused = install_package(not_installed, package, "1.1.0");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("is not a per-user install"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(not_installed.root));

    auto const before = tree_fingerprint(root_);
    // Joined to the versions folder, this name would lead to a folder beside it instead of one
    // within it. The package itself is good, so only the name can be the reason for refusing.
    auto const bad_name = install_package(settings_, package, "../1.1.0");
    ASSERT_FALSE(bad_name);
    EXPECT_EQ(bad_name.error().message, "The update could not be installed: \"../1.1.0\" is not a version");
    EXPECT_EQ(tree_fingerprint(root_), before);
}

} // namespace
} // namespace corvantile::test
