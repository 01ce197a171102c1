/*
 * Checks the ordered list of candidate folders that temp_dir_candidates builds from the settings,
 * a destination and an app data folder. Table rows run through one loop that compares whole lists,
 * so order and repeats count as much as membership. The paths are only compared as values; the
 * test creates none of them.
 */
#include "core/storage/scratch_folders.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using Paths = std::vector<std::filesystem::path>;

// mode and custom_path become the settings under test, expected is the full list in order, and
// what labels a failure.
struct CandidatesCase
{
    char const* what;
    char const* mode;
    std::optional<std::filesystem::path> custom_path;
    Paths expected;
};

TEST(ScratchFolders, CandidatesAreTheCacheTheDataTempAndTheCustomFolderWithoutNeighbouringRepeats)
{
    auto const destination = std::filesystem::path{"/home/ada/Downloads"};
    auto const app_data = std::filesystem::path{"/home/ada/.local/share/com.corvantile.downloader"};
    auto const cache = destination / ".corvantile-downloader-cache";
    auto const temp = app_data / "temp";
    // A repeat is dropped only when it directly follows its equal. With the custom folder equal to
    // temp the list ends at two entries, but with it equal to the cache, temp stands between the
    // two and all three stay.
    auto const cases = std::vector<CandidatesCase>{
        {"auto, no custom folder", "auto", std::nullopt, {cache, temp}},
        {"custom mode, custom folder last", "custom", "/mnt/scratch", {cache, temp, "/mnt/scratch"}},
        {"custom folder kept in another mode", "appdata", "/mnt/scratch", {cache, temp, "/mnt/scratch"}},
        {"empty custom folder", "custom", "", {cache, temp}},
        {"custom equals temp", "custom", temp, {cache, temp}},
        {"custom equals temp with a trailing separator", "custom", temp.string() + "/", {cache, temp}},
        {"custom equals temp with repeated separators",
         "custom",
         "/home/ada//.local/share///com.corvantile.downloader/temp",
         {cache, temp}},
        {"custom equals temp with a \".\" component",
         "custom",
         "/home/ada/./.local/share/com.corvantile.downloader/./temp",
         {cache, temp}},
        {"equal but not neighbours: both stay", "destination", cache, {cache, temp, cache}},
        {"letters compare exactly",
         "custom",
         "/home/ada/.local/share/com.corvantile.downloader/Temp",
         {cache, temp, "/home/ada/.local/share/com.corvantile.downloader/Temp"}},
        {"a backslash is part of a name",
         "custom",
         "/home/ada/.local/share/com.corvantile.downloader\\temp",
         {cache, temp, "/home/ada/.local/share/com.corvantile.downloader\\temp"}},
        {"\"..\" is not resolved",
         "custom",
         "/home/ada/.local/share/com.corvantile.downloader/x/../temp",
         {cache, temp, "/home/ada/.local/share/com.corvantile.downloader/x/../temp"}},
    };
    for (auto const& [what, mode, custom_path, expected] : cases) {
        // The mode does not decide whether the custom folder is listed: "appdata" with a custom
        // path gives the same three entries as "custom".
        auto const settings = types::TempStorageSettings{mode, custom_path};
        auto const candidates = storage::temp_dir_candidates(settings, destination, app_data);
        EXPECT_EQ(candidates, expected) << what;
    }
}

} // namespace
} // namespace corvantile::test
