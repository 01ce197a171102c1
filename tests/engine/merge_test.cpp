/*
 * Checks how part files become one target file, either through merge_parts() in one call or
 * through MergeTarget, whose parts are copied one by one and then placed. The tests write their
 * parts with make_parts(), merge them to target_ and compare the bytes. Several also list the
 * target's folder, because a leftover working copy would show up there as an extra name. The
 * failure tests start with an old target and expect it to survive unchanged.
 */
#include "core/engine/merge.hpp"
#include "core/engine/part_file.hpp"
#include "types/uuid.hpp"

#include "tests/engine/engine_net_fixture.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using engine::MergePart;

// One id_ serves a whole test: make_parts() derives the part paths from it, and the merge gets the
// same one.
class MergeTest : public ::testing::Test
{
protected:
    // Part files holding `contents`, with their expected lengths.
    std::vector<MergePart> make_parts(std::vector<std::string> const& contents)
    {
        // A part's place in `contents` becomes its index, and its expected length is the true one.
        // A test that needs a mismatch changes the returned entry afterwards.
        auto parts = std::vector<MergePart>{};
        for (auto i = std::uint32_t{0}; i < contents.size(); ++i) {
            auto path = engine::part_file_path(sandbox_ / "scratch", id_, i);
            write_file(path, contents[i]);
            parts.push_back(MergePart{i, path, contents[i].size()});
        }
        return parts;
    }

    // Gives bare names in no fixed order, so compare the whole list only when at most one file is
    // expected. Throws when the folder does not exist.
    [[nodiscard]] std::vector<std::filesystem::path> files_in(std::filesystem::path const& folder) const
    {
        auto files = std::vector<std::filesystem::path>{};
        for (auto const& entry : std::filesystem::directory_iterator{folder}) {
            files.push_back(entry.path().filename());
        }
        return files;
    }

    Sandbox sandbox_;
    types::Uuid id_ = types::new_uuid_v4();
    std::filesystem::path target_ = sandbox_ / "dest" / "sub" / "file.bin";
};

TEST_F(MergeTest, AppendsThePartsInOrderAndLeavesThemForTheCaller)
{
    // The expected bytes below are generated again from the same sizes and seeds, so
    // random_bytes() has to be repeatable.
    auto const parts = make_parts({random_bytes(3000, 1), random_bytes(5, 2), random_bytes(1024 * 1024 + 7, 3)});

    auto const sizes = engine::merge_parts(parts, target_, id_, 3000 + 5 + 1024 * 1024 + 7);

    ASSERT_TRUE(sizes) << types::to_string(sizes.error());
    EXPECT_EQ(*sizes, (std::vector<std::uint64_t>{3000, 5, 1024 * 1024 + 7}));
    EXPECT_EQ(read_file(target_), random_bytes(3000, 1) + random_bytes(5, 2) + random_bytes(1024 * 1024 + 7, 3));
    EXPECT_EQ(files_in(target_.parent_path()), (std::vector<std::filesystem::path>{"file.bin"}));
    for (auto const& part : parts) {
        EXPECT_TRUE(std::filesystem::exists(part.path)) << "parts are deleted only after the completion is saved";
    }

    engine::remove_parts(parts, sandbox_ / "scratch");
    EXPECT_FALSE(std::filesystem::exists(sandbox_ / "scratch")) << "the emptied scratch folder goes too";
}

TEST_F(MergeTest, PartsCopiedInAnyOrderLandInTheirPlaces)
{
    // The parts begin at 0, 70,000, 70,000 and 70,003, the second being empty. Copying part 3
    // first therefore writes at 70,003 while nothing before it is filled in yet, which a copy that
    // merely appends would get wrong.
    auto const contents = std::vector<std::string>{random_bytes(70'000, 1), "", random_bytes(3, 2), random_bytes(9, 3)};
    auto target = engine::MergeTarget::prepare(make_parts(contents), target_, id_, std::nullopt);
    ASSERT_TRUE(target);

    for (auto const position : {3U, 1U, 0U, 2U}) {
        ASSERT_TRUE(target->copy_part(position));
    }
    EXPECT_FALSE(std::filesystem::exists(target_)) << "nothing is at the target before it is placed";
    ASSERT_TRUE(target->place());

    EXPECT_EQ(read_file(target_), contents[0] + contents[1] + contents[2] + contents[3]);
}

TEST_F(MergeTest, ATargetThatIsNotPlacedLeavesNothingBehind)
{
    {
        auto target = engine::MergeTarget::prepare(make_parts({"abc", "def"}), target_, id_, 6);
        ASSERT_TRUE(target);
        ASSERT_TRUE(target->copy_part(0));
    }
    EXPECT_TRUE(files_in(target_.parent_path()).empty());
}

TEST_F(MergeTest, ReplacesAnExistingTarget)
{
    // The old text is longer than the new one, so writing over it without cutting the length would
    // leave a tail behind "new".
    write_file(target_, "an older, longer file of the same name");
    auto const parts = make_parts({"new"});

    ASSERT_TRUE(engine::merge_parts(parts, target_, id_, 3));

    EXPECT_EQ(read_file(target_), "new");
}

TEST_F(MergeTest, ChecksEveryPartBeforeWritingAnything)
{
    struct Case
    {
        char const* name;
        std::function<void(std::vector<MergePart>&)> spoil;
        std::optional<std::uint64_t> total;
        std::string error;
    };
    // The untouched parts hold 3 + 3 = 6 bytes. The short part is expected to hold 4, so its total
    // is set to 3 + 4 = 7: the sums agree and the length check alone can fail. Segment numbers in
    // the messages count from 0.
    Case const cases[] = {
        {"missing part", [](auto& parts) { std::filesystem::remove(parts[1].path); }, 6,
         "Unknown error: Segment 1 temp file missing - download may be corrupted. Delete and restart."},
        {"short part", [](auto& parts) { parts[1].expected_bytes = 4; }, 7,
         "Unknown error: Segment 1 temp file holds 3 bytes instead of 4 bytes"},
        {"other total", [](auto&) {}, 7, "Unknown error: Segments hold 6 bytes but the download's size is 7 bytes"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Target and parts are written anew in each round, since the first case deletes a part
        // file.
        write_file(target_, "old");
        auto parts = make_parts({"abc", "def"});
        c.spoil(parts);

        auto const merged = engine::merge_parts(parts, target_, id_, c.total);

        ASSERT_FALSE(merged);
        EXPECT_EQ(types::to_string(merged.error()), c.error);
        EXPECT_EQ(read_file(target_), "old");
        EXPECT_EQ(files_in(target_.parent_path()).size(), 1U);
    }
}

TEST_F(MergeTest, AFailedWriteKeepsThePartsAndTheOldTarget)
{
    write_file(target_, "old");
    auto const parts = make_parts({random_bytes(600'000, 1), random_bytes(600'000, 2)});

    auto merged = [&] {
        // Either part of 600,000 bytes fits under the limit, but the merged 1,200,000 do not. The
        // limit holds for the whole process, so the lambda ends it as soon as the merge returns,
        // before the checks run.
        auto const limit = FileSizeLimit{1'000'000};
        return engine::merge_parts(parts, target_, id_, 1'200'000);
    }();

    ASSERT_FALSE(merged);
    EXPECT_EQ(types::to_string(merged.error()), "IO error: File too large");
    EXPECT_EQ(read_file(target_), "old");
    EXPECT_EQ(files_in(target_.parent_path()).size(), 1U) << "the unfinished copy is removed";
    EXPECT_EQ(read_file(parts[0].path), random_bytes(600'000, 1));
    EXPECT_EQ(read_file(parts[1].path), random_bytes(600'000, 2));
}

// Downloads share the scratch folder: the end of one removes the emptied folder while another is about to open its
// first part file there.
TEST_F(MergeTest, APartFileOpenedAfterAnotherDownloadsCleanUpFindsItsFolderAgain)
{
    auto const scratch = sandbox_ / "scratch";
    auto const parts = make_parts({random_bytes(10, 1)});
    engine::remove_parts(parts, scratch);
    ASSERT_FALSE(std::filesystem::exists(scratch));

    // A new id stands for the other download. Its open() meets a missing folder and has to create
    // it.
    auto const other = engine::PartFile::open(engine::part_file_path(scratch, types::new_uuid_v4(), 0));

    EXPECT_TRUE(other) << types::to_string(other.error());
    EXPECT_EQ(files_in(scratch).size(), 1U);
}

} // namespace
} // namespace corvantile::test
