/*
 * Checks which downloaded segments survive when a segment folder is opened again. The fixture's
 * open() and finish() play the part of a download: data goes to a part file, and complete() then
 * records the segment with its size. Reopening with the same key keeps segments whose record and
 * file agree, while another key starts from nothing.
 */
#include "core/media/segment_folder.hpp"

#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using media::SegmentFolder;

class SegmentFolderTest : public ::testing::Test
{
protected:
    SegmentFolder open(std::string const& key, std::size_t count = 4)
    {
        return SegmentFolder::open(folder_, key, count).value();
    }

    // A finished segment of `bytes` bytes, written as a fetch writes it.
    void finish(SegmentFolder& folder, std::size_t index, std::size_t bytes)
    {
        std::ofstream{folder.part_path(index)} << std::string(bytes, 'x');
        folder.complete(index, bytes).value();
    }

    // The sandbox has to be declared before folder_, whose initialiser uses it.
    Sandbox sandbox_;
    fs::path folder_ = SegmentFolder::folder_for(sandbox_ / "out" / "show.ts", types::Uuid{});
};

TEST_F(SegmentFolderTest, TheFolderLiesBesideTheOutputAndNamesItsSegments)
{
    EXPECT_EQ(folder_, sandbox_ / "out" / ".corvantile_downloader_hls_00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(SegmentFolder::folder_for("show.ts", types::Uuid{}).parent_path(), fs::path{"."});
    EXPECT_EQ(SegmentFolder::segment_name(7), "seg_000007.ts");
    // Six digits are a minimum width, so a larger index is not cut.
    EXPECT_EQ(SegmentFolder::segment_name(1234567), "seg_1234567.ts");
}

TEST_F(SegmentFolderTest, OnlyCompleteSegmentsOfTheSameVariantAndSizeAreTrusted)
{
    {
        // The inner scope ends this SegmentFolder before the files are tampered with and the
        // folder is opened anew, as after a restart.
        auto folder = open("[\"720p\"]");
        finish(folder, 0, 10);
        finish(folder, 1, 20);
        finish(folder, 2, 30);
        std::ofstream{folder.part_path(3)} << "half";
        std::ofstream{folder_ / ".show.ts.1a2b3c4d.tmp"} << "a join cut short by a crash";
    }
    // Segment 1 was recorded with 20 bytes, so at 5 its size no longer matches and it counts as
    // not done.
    fs::resize_file(folder_ / SegmentFolder::segment_name(1), 5);         // truncated
    std::ofstream{folder_ / SegmentFolder::segment_name(3)} << "no line"; // complete name, no ledger line

    auto const again = open("[\"720p\"]");
    EXPECT_EQ(again.done_bytes(0), std::optional<std::uint64_t>{10});
    EXPECT_EQ(again.done_bytes(1), std::nullopt);
    EXPECT_EQ(again.done_bytes(2), std::optional<std::uint64_t>{30});
    EXPECT_EQ(again.done_bytes(3), std::nullopt);
    EXPECT_FALSE(fs::exists(again.part_path(3))) << "stale part files go";
    EXPECT_FALSE(fs::exists(folder_ / ".show.ts.1a2b3c4d.tmp")) << "so does a stale join";
    EXPECT_TRUE(fs::exists(folder_ / SegmentFolder::segment_name(2)));
}

TEST_F(SegmentFolderTest, AnotherVariantClearsTheFolder)
{
    {
        auto folder = open("[\"720p\"]");
        finish(folder, 0, 10);
    }
    auto folder = open("[\"1080p\"]");
    EXPECT_EQ(folder.done_bytes(0), std::nullopt);
    EXPECT_FALSE(fs::exists(folder_ / SegmentFolder::segment_name(0)));
    finish(folder, 1, 20);

    // Reopening with the new key finds segment 1, so clearing the folder also put the new variant
    // on record; otherwise this open would clear it again.
    EXPECT_EQ(open("[\"1080p\"]").done_bytes(1), std::optional<std::uint64_t>{20});
}

} // namespace
} // namespace corvantile::test
