/*
 * Runs one table of cases through the choice of a scratch directory: a storage setting, a download
 * size and a free-space answer go in, and the resulting path is compared with the expected one.
 * The free space comes from a stub query built for each row, so no real disk is asked.
 */
#include "core/downloads/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corvantile::test {

TEST(ScratchDirTest, ChoiceTable)
{
    auto constexpr GiB = std::uint64_t{1} << 30U;
    auto constexpr Max = std::numeric_limits<std::uint64_t>::max();
    std::filesystem::path const data = "/data";
    std::filesystem::path const destination = "/home/u/Downloads";
    auto const app_data = data / "temp";
    auto const beside = destination / ".corvantile-downloader-cache";

    struct Case
    {
        char const* name;
        types::TempStorageSettings setting;
        std::optional<std::uint64_t> size;
        std::optional<std::uint64_t> free;
        std::filesystem::path expected;
    };
    // In these rows automatic mode needs the size plus 1 GiB free: 5 GiB fits into exactly 6 GiB,
    // and one byte less picks the folder beside the destination. Max - 5 plus 1 GiB would wrap to
    // 1 GiB - 6 and seem to fit into Max - 1, yet that row expects no fit.
    Case const cases[] = {
        {"custom with a folder", {"custom", "/scratch"}, 10, 0, "/scratch"},
        {"custom relative folder as stored", {"custom", "rel/dir"}, 10, 0, "rel/dir"},
        {"custom without a folder", {"custom", std::nullopt}, 10, 0, app_data},
        {"custom with an empty folder", {"custom", ""}, 10, 0, app_data},
        {"appdata", {"appdata", std::nullopt}, 10, 0, app_data},
        {"destination", {"destination", std::nullopt}, 10, Max, beside},
        {"auto without a size", {"auto", std::nullopt}, std::nullopt, 0, app_data},
        {"auto with exactly enough room", {"auto", std::nullopt}, 5 * GiB, 6 * GiB, app_data},
        {"auto one byte short", {"auto", std::nullopt}, 5 * GiB, 6 * GiB - 1, beside},
        {"auto when the query fails", {"auto", std::nullopt}, 5 * GiB, std::nullopt, app_data},
        {"size + 1 GiB overflows", {"auto", std::nullopt}, Max - 5, Max - 1, beside},
        {"overflow with all the room there is", {"auto", std::nullopt}, Max - 5, Max, app_data},
        {"Custom is the automatic choice", {"Custom", "/scratch"}, 5 * GiB, 0, beside},
        {"empty mode is the automatic choice", {"", std::nullopt}, 5 * GiB, 0, beside},
    };
    for (auto const& c : cases) {
        // Nothing counts the calls, so a row whose mode needs no free space passes without asking.
        auto const query = [&c](std::filesystem::path const& asked) {
            EXPECT_EQ(asked, "/data") << "the free space of the data folder's volume decides";
            return c.free;
        };
        EXPECT_EQ(core::resolve_scratch_dir(c.setting, destination, data, c.size, query), c.expected) << c.name;
    }
}

} // namespace corvantile::test
