/*
 * Covers the two steps that prepare a resumed download: finding the folder that holds its part
 * files, and bringing the recorded segments in line with the bytes on disk. Both tests put part
 * files under a fresh id into a sandbox, so the outcome depends on what lies there and not only on
 * what was recorded.
 */
#include "core/engine/part_file.hpp"
#include "core/engine/resume_check.hpp"
#include "types/uuid.hpp"

#include "tests/engine/engine_net_fixture.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using types::Segment;

TEST(ResumeCheckTest, ResumedDownloadsKeepTheFolderThatHoldsTheirParts)
{
    Sandbox sandbox;
    auto const id = types::new_uuid_v4();
    auto const segments = std::vector<Segment>{{0, 0, 99, 10, false}, {1, 100, 199, 0, false}};
    auto const chosen = sandbox / "new";
    auto const older = sandbox / "old";
    auto const candidates = std::vector{sandbox / "custom", older, chosen};

    EXPECT_EQ(engine::find_scratch_dir(id, segments, chosen, candidates), chosen) << "no parts anywhere";
    // An empty part of segment 1 alone is enough to select the folder: its existence counts, not
    // its size.
    write_file(engine::part_file_path(older, id, 1), "");
    EXPECT_EQ(engine::find_scratch_dir(id, segments, chosen, candidates), older);
    EXPECT_EQ(engine::find_scratch_dir(id, {}, chosen, candidates), chosen) << "a download without a plan has no parts";
    // Both folders hold a part from here on. The chosen one is last among the candidates, so it
    // does not win by its place in that list.
    write_file(engine::part_file_path(chosen, id, 0), "x");
    EXPECT_EQ(engine::find_scratch_dir(id, segments, chosen, candidates), chosen) << "the chosen folder comes first";
}

TEST(ResumeCheckTest, CompleteSegmentsMustHoldTheirWholePart)
{
    Sandbox sandbox;
    auto const id = types::new_uuid_v4();
    auto segments = std::vector<Segment>{
        {0, 0, 99, 100, true},               // whole part: stays complete
        {1, 100, 199, 100, true},            // part deleted: fetched again
        {2, 200, 299, 100, true},            // part shortened: the rest is fetched
        {3, 300, 399, 40, false},            // incomplete with a longer part: counted up to its length
        {4, 400, Segment::OpenEnd, 7, true}, // an open end that holds what it recorded
    };
    write_file(engine::part_file_path(sandbox.path(), id, 0), std::string(100, 'a'));
    write_file(engine::part_file_path(sandbox.path(), id, 2), std::string(60, 'c'));
    write_file(engine::part_file_path(sandbox.path(), id, 3), std::string(150, 'd'));
    write_file(engine::part_file_path(sandbox.path(), id, 4), std::string(7, 'e'));

    // The segments are corrected in place, and the returned sum is what the parts hold within
    // their segments. Part 3 has 150 bytes for the range 300 to 399, so it adds 100 to the sum,
    // while its record keeps the 40 it had.
    auto const on_disk = engine::reconcile_segments(sandbox.path(), id, segments);

    EXPECT_EQ(on_disk, 100U + 60U + 100U + 7U);
    EXPECT_EQ(segments, (std::vector<Segment>{{0, 0, 99, 100, true},
                                              {1, 100, 199, 0, false},
                                              {2, 200, 299, 60, false},
                                              {3, 300, 399, 40, false},
                                              {4, 400, Segment::OpenEnd, 7, true}}));
}

} // namespace
} // namespace corvantile::test
