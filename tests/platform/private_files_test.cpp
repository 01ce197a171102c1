/*
 * Checks that private folders and files are created with owner-only modes, and that
 * restrict_to_owner tightens existing ones. The tests set modes on real files in a Sandbox, call
 * the function and read the modes back. Creation must leave existing entries alone, while
 * restricting changes them and reports the old mode.
 */
#include "platform/private_files.hpp"

#include "tests/support/file_modes.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFiles, NewFoldersAndFilesAreTheOwnersAloneAndExistingOnesAreLeftAsTheyAre)
{
    // Must be in place before the folders are made: the 0755 expected of the parents is 0777
    // without the mask's 022.
    auto const umask = UsualUmask{};
    auto const sandbox = Sandbox{};
    auto const folder = sandbox / "a" / "b" / "data";
    ASSERT_FALSE(platform::create_private_folder(folder));
    EXPECT_EQ(mode_of(folder), 0700U);
    EXPECT_EQ(mode_of(folder.parent_path()), 0755U) << "missing parents take the umask";
    ASSERT_FALSE(platform::create_private_file(folder / "db"));
    EXPECT_EQ(mode_of(folder / "db"), 0600U);

    // These modes match neither the private ones nor the umask defaults, so a second create call
    // that reset them would be noticed.
    fs::permissions(folder, fs::perms{0750});
    std::ofstream{folder / "db"} << "kept";
    fs::permissions(folder / "db", fs::perms{0640});
    ASSERT_FALSE(platform::create_private_folder(folder));
    ASSERT_FALSE(platform::create_private_file(folder / "db"));
    EXPECT_EQ(mode_of(folder), 0750U);
    EXPECT_EQ(mode_of(folder / "db"), 0640U);
    EXPECT_EQ(fs::file_size(folder / "db"), 4U) << "an existing file is not emptied";

    EXPECT_TRUE(platform::create_private_file(sandbox / "missing" / "db")) << "no folder: the system's error";
}

TEST(PrivateFiles, RestrictToOwnerTakesOnlyTheGroupsAndOthersRights)
{
    struct Case
    {
        char const* name;
        bool folder;
        mode_t before;
        mode_t after;
        std::optional<std::string> reported; // the old mode as the change names it; none: no change
    };
    // Only the group and other bits are cleared: 0664 becomes 0600, but 0444 becomes 0400, where a
    // fixed 0600 would have added write permission.
    auto const cases = std::vector<Case>{
        {"open folder", true, 0755, 0700, "0755"},
        {"group-writable file", false, 0664, 0600, "0664"},
        {"owner read-only file keeps its bits", false, 0444, 0400, "0444"},
        {"private folder", true, 0700, 0700, std::nullopt},
        {"private file", false, 0600, 0600, std::nullopt},
    };
    auto const sandbox = Sandbox{};
    for (auto const& c : cases) {
        // The row's name doubles as its file name, so names must be unique within the table.
        auto const path = sandbox / c.name;
        if (c.folder) {
            fs::create_directory(path);
        } else {
            std::ofstream{path} << "x";
        }
        fs::permissions(path, fs::perms{c.before});
        auto const change = platform::restrict_to_owner(path);
        EXPECT_EQ(mode_of(path), c.after) << c.name;
        EXPECT_EQ(change ? std::optional{change->old_mode} : std::nullopt, c.reported) << c.name;
    }

    // A missing path gives the same empty result as one that needed no change.
    EXPECT_EQ(platform::restrict_to_owner(sandbox / "absent"), std::nullopt);
    std::ofstream{sandbox / "target"} << "x";
    fs::permissions(sandbox / "target", fs::perms{0644});
    fs::create_symlink(sandbox / "target", sandbox / "link");
    EXPECT_EQ(platform::restrict_to_owner(sandbox / "link"), std::nullopt);
    EXPECT_EQ(mode_of(sandbox / "target"), 0644U) << "a link's target is not ours to change";

    // Entries are joined in the order given, with a comma between them.
    EXPECT_EQ(platform::describe({{"/d", "0755"}, {"/d/db", "0644"}}), "/d (was 0755), /d/db (was 0644)");
}

} // namespace
} // namespace corvantile::test
