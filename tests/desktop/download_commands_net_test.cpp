/*
 * Runs the update, delete and clear commands against downloads in various states and checks the
 * reply, the stored record, the files on disk and the announced events. Some tests start a real
 * transfer from the test server, slowed or stalled so that it is still going when the command
 * arrives. Others write a record and its files by hand to set up a state such as an interrupted
 * merge. After a delete or clear the checks follow at once, without waiting, because the reply
 * must not come before the work has ended.
 */
#include "core/core_parts.hpp"
#include "core/downloads/scratch_dir.hpp"
#include "core/engine/merge.hpp"
#include "core/engine/part_file.hpp"
#include "core/media/segment_folder.hpp"
#include "core/storage/download_rows.hpp"
#include "core/streaming/streaming_job.hpp"
#include "tests/desktop/commands_net_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using desktop::host::failure_reply;
using desktop::host::success_reply;
using types::DownloadStatus;

using DownloadCommandsNet = CommandsNetFixture;

TEST_F(DownloadCommandsNet, AFolderChosenDuringTheRunGetsTheFileAndTheQueueMoveIsKept)
{
    auto const data = random_bytes(FileBytes, 61);
    // The transfer has to be still under way when the update arrives, since the test is about a
    // change made in the middle of a run.
    auto const download = running_download("/moving.bin", data);
    auto other_queue = types::default_queue(types::utc_now());
    other_queue.id = types::new_uuid_v4();
    add_queue(other_queue);
    auto const new_folder = sandbox_ / "elsewhere";

    // Three changes in one call. The category "work" is not an identifier, yet the call succeeds
    // and the category ends up empty.
    ASSERT_EQ(call("update_download", {{"id", id_of(download)},
                                       {"updates",
                                        {{"destination", new_folder.string()},
                                         {"queue_id", types::uuid_to_string(other_queue.id)},
                                         {"category_id", "work"}}}}),
              success_reply("null"));
    server_.serve("/moving.bin", Resource::bytes(data)); // the rest comes at once
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    // The record is read only after the run has ended. A late save that put the old folder or
    // queue back would then show up below.
    wait_until_ended(download.id);

    // Compared inside EXPECT_TRUE so that a mismatch does not print both files in full.
    EXPECT_TRUE(read_file(new_folder / "moving.bin") == data);
    // This copy of the download was taken before the update, so its target is still the path in
    // the old folder.
    EXPECT_FALSE(fs::exists(target(download))) << "nothing in the old folder";
    auto const record = stored(download.id);
    EXPECT_EQ(record.destination, new_folder) << "the run's own saves kept the change";
    EXPECT_EQ(record.queue_id, other_queue.id);
    EXPECT_EQ(record.category_id, std::nullopt) << "a text that is no identifier removes the category";

    auto const unknown = types::new_uuid_v4();
    EXPECT_EQ(
        call("update_download", {{"id", id_of(download)}, {"updates", {{"queue_id", types::uuid_to_string(unknown)}}}}),
        failure_reply("Download not found: " + types::uuid_to_string(unknown)));
}

// The download's own limit goes before the queue's, and removing it must reach the transfer that
// is already running, not just the stored record.
TEST_F(DownloadCommandsNet, ANullOwnLimitFallsBackToTheQueuesLimitOnTheRunningTransfer)
{
    auto queue = types::default_queue(types::utc_now());
    queue.id = types::new_uuid_v4();
    queue.speed_limit = 100'000;
    add_queue(queue);
    server_.serve("/limited.bin", Resource::bytes(random_bytes(FileBytes, 62)).slow(SlowBytesPerSec));
    auto download = add_download("/limited.bin", queue.id);
    download.speed_limit = 0; // its own: unlimited
    // Saved before the start, so that the run begins with its own limit of 0 and not with the
    // queue's 100000.
    run(storage::save_download(core::CoreParts::of(core()).persistence, download)).value();
    resume(download.id);
    // Bytes have arrived, so the transfer is active and the updates below are applied to it. The
    // slow server keeps it from finishing first.
    wait_for_bytes(download.id, 16 * KiB);
    auto const id = types::uuid_to_string(download.id);

    // The own limit of 2048 wins over the queue's 100000, so the log gives 2048 both as the new
    // and as the effective limit.
    ASSERT_EQ(call("update_download", {{"id", id}, {"updates", {{"speed_limit", 2048}}}}), success_reply("null"));
    EXPECT_EQ(lines_containing("Updated speed limit for active download " + id +
                               " to Some(2048) (effective: "
                               "Some(2048))"),
              1U);
    // A null takes the own limit away. The stored value becomes empty and the effective limit
    // falls back to the queue's 100000, not to the unlimited 0 the download started with.
    ASSERT_EQ(call("update_download", {{"id", id}, {"updates", {{"speed_limit", nullptr}}}}), success_reply("null"));
    EXPECT_EQ(lines_containing("Updated speed limit for active download " + id +
                               " to None (effective: "
                               "Some(100000))"),
              1U);
    EXPECT_EQ(stored(download.id).speed_limit, std::nullopt);
    // An object without any fields is a valid update and succeeds, whereas null in its place is an
    // argument error.
    EXPECT_EQ(call("update_download", {{"id", id}, {"updates", nlohmann::json::object()}}), success_reply("null"));
}

TEST_F(DownloadCommandsNet, DeletingARunningDownloadStopsItFirstAndLeavesNoPartsBehind)
{
    auto const download = running_download("/gone.bin", random_bytes(FileBytes, 63));
    auto const scratch = data_dir() / core::AppDataScratchFolder;
    // Makes sure there is something to remove. Without parts at this point, the zero checked after
    // the delete would prove nothing.
    ASSERT_GT(bytes_in_parts(download.id), 0U);

    ASSERT_EQ(call("delete_download", {{"id", id_of(download)}, {"delete_file", true}}), success_reply("null"));

    EXPECT_FALSE(registered(download.id));
    EXPECT_EQ(bytes_in_parts(download.id), 0U);
    EXPECT_FALSE(fs::exists(scratch)) << "the emptied scratch folder goes";
    // The lookup itself succeeds and gives no value, so a missing row is not an error to the
    // storage.
    EXPECT_EQ(run(storage::get_download(core::CoreParts::of(core()).persistence, download.id)).value(), std::nullopt);
    // Keeps just the cancellations and removals of this download. Comparing the whole list then
    // checks the order and also that neither was announced twice.
    auto order = std::vector<std::string>{};
    for (auto const& event : events()) {
        if (auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&event);
            changed && changed->id == download.id && changed->status == DownloadStatus::Cancelled) {
            order.emplace_back("cancelled");
        } else if (auto const* removed = std::get_if<types::event::DownloadRemoved>(&event);
                   removed && removed->id == download.id) {
            order.emplace_back("removed");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"cancelled", "removed"}));
}

// A delete that comes within milliseconds of the start races the run's first save of its segment plan; the part
// files the run made go with the download all the same. The pairs spread the delete over the run's first steps.
TEST_F(DownloadCommandsNet, DeletingADownloadRightAfterItsStartLeavesNoPartFiles)
{
    auto constexpr Pairs = 40;
    // Served slowly, so that a download is still running when its delete arrives, whatever the
    // delay before it.
    server_.serve("/early.bin", Resource::bytes(random_bytes(FileBytes, 66)).slow(SlowBytesPerSec));
    for (auto pair = 0; pair < Pairs; ++pair) {
        auto const download = add_download("/early.bin");
        resume(download.id);
        // The delays go from 0 to 4750 microseconds in steps of 250. With 40 pairs, each of the 20
        // delays is used twice.
        std::this_thread::sleep_for(std::chrono::microseconds(250 * (pair % 20)));
        ASSERT_EQ(call("delete_download", {{"id", id_of(download)}, {"delete_file", false}}), success_reply("null"));
    }

    // Part files can lie in either of two scratch folders, one under the application's data and
    // one beside the destination, so both are looked at.
    for (auto const& folder :
         {data_dir() / core::AppDataScratchFolder, destination() / core::DestinationScratchFolder}) {
        auto left = std::vector<std::string>{};
        // A folder that is gone counts as empty. The check is needed because iterating over a
        // missing directory throws.
        if (fs::exists(folder)) {
            for (auto const& entry : fs::directory_iterator{folder}) {
                // The names are collected instead of counted, so that a failure shows which files
                // were left.
                left.push_back(entry.path().filename().string());
            }
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << folder;
    }
    EXPECT_EQ(call("get_downloads", nlohmann::json::object()), success_reply("[]"));
}

// The finished file goes only if the download is completed and the caller asked for it. With a
// failed download the file stays even when asked, as the third case shows.
TEST_F(DownloadCommandsNet, OnlyACompletedDownloadsFileIsDeletedAndOnlyWhenAsked)
{
    struct Case
    {
        char const* name;
        DownloadStatus status;
        bool delete_file;
        bool file_stays;
    };
    Case const cases[] = {
        {"completed, asked", DownloadStatus::Completed, true, false},
        {"completed, not asked", DownloadStatus::Completed, false, true},
        {"failed, asked", DownloadStatus::Failed, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto download = add_download("/file.bin");
        download.status = c.status;
        // The state is written straight to storage, so no transfer takes place and the file below
        // is the test's own.
        run(storage::save_download(core::CoreParts::of(core()).persistence, download)).value();
        fs::create_directories(destination());
        // The stream is a temporary and closes at the end of the statement, so the content is on
        // disk before the command runs.
        std::ofstream{target(download)} << "finished";
        auto const cache = destination() / ".corvantile-downloader-cache";
        fs::create_directories(cache);
        std::ofstream{cache / "another-download.part"} << "x";

        ASSERT_EQ(call("delete_download", {{"id", id_of(download)}, {"delete_file", c.delete_file}}),
                  success_reply("null"));
        EXPECT_EQ(fs::exists(target(download)), c.file_stays);
        EXPECT_TRUE(fs::exists(cache)) << "a folder that still holds other files stays";
        // The cases share one path, so a file that stayed is taken away before the next case.
        // Removing one that is already gone is not an error.
        fs::remove(target(download));
    }
}

TEST_F(DownloadCommandsNet, DeletingAStreamingDownloadRemovesItsSegmentFolder)
{
    auto download = add_download("/live/master.m3u8");
    download.filename = "Lecture.mp4";
    download.status = DownloadStatus::Paused;
    run(storage::save_download(core::CoreParts::of(core()).persistence, download)).value();
    // The folder follows from the target path and the identifier. The record therefore has to be
    // saved with the same filename, or the command would look for another folder.
    auto const folder = media::SegmentFolder::folder_for(destination() / download.filename, download.id);
    fs::create_directories(folder);
    std::ofstream{folder / media::SegmentFolder::segment_name(0)} << "segment";
    // A neighbour whose name differs from the target only by a number. It must survive, so the
    // removal may not go by a similar name.
    std::ofstream{destination() / "Lecture (1).mp4"} << "another download's file";

    ASSERT_EQ(call("delete_download", {{"id", id_of(download)}, {"delete_file", false}}), success_reply("null"));

    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(destination() / "Lecture (1).mp4"));
}

// Deleted while its job waits for its last two segments: the job has ended when the answer comes, and neither its
// segment folder, its file nor its row is left.
TEST_F(DownloadCommandsNet, DeletingAStreamingDownloadWhoseJobRunsStopsTheJobAndLeavesNothing)
{
    auto settings = run(core().get_settings());
    // The start request below gives no folder, so the default one is pointed at the test's
    // destination.
    settings.default_download_path = destination();
    run(core().update_settings(settings)).value();
    auto playlist = std::string{"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"};
    for (auto index = 0; index < 4; ++index) {
        auto const path = "/clip/s" + std::to_string(index) + ".ts";
        auto segment = Resource::bytes(random_bytes(20'000, 80U + static_cast<std::uint32_t>(index)), "video/mp2t");
        // The last two segments send nothing at all, so the job cannot finish by itself and has to
        // be stopped by the delete.
        if (index >= 2) {
            segment.stall_after(0);
        }
        server_.serve(path, std::move(segment));
        playlist += "#EXTINF:1.0,\n" + server_.url(path) + "\n";
    }
    // The end tag marks the playlist as complete. Without it, an HLS playlist may still grow and
    // is read again.
    server_.serve("/clip/index.m3u8", Resource::bytes(playlist + "#EXT-X-ENDLIST\n", "application/vnd.apple.mpegurl"));
    auto const download =
        run(core().start_media_download(core::MediaStartRequest{.master_url = server_.url("/clip/index.m3u8")}))
            .value();
    auto const folder = media::SegmentFolder::folder_for(download.destination / download.filename, download.id);
    // Waits until the second segment is on disk and the fourth has been asked for. By then the job
    // has files to leave behind and is waiting on the stalled requests.
    ASSERT_TRUE(wait_for(
        [&] {
            return fs::exists(folder / media::SegmentFolder::segment_name(1)) &&
                   server_.request_count("/clip/s3.ts") == 1;
        },
        std::chrono::seconds(10)));

    ASSERT_EQ(call("delete_download", {{"id", id_of(download)}, {"delete_file", true}}), success_reply("null"));

    EXPECT_FALSE(run(core::CoreParts::of(core()).streaming_jobs->contains(download.id)))
        << "the job removes its entry only once it has ended";
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(download.destination / download.filename));
    EXPECT_EQ(call("get_downloads", nlohmann::json::object()), success_reply("[]"));
}

TEST_F(DownloadCommandsNet, DeletingADownloadRemovesTheHiddenFileOfItsInterruptedMerge)
{
    auto download = add_download("/file.bin");
    download.status = DownloadStatus::Paused;
    run(storage::save_download(core::CoreParts::of(core()).persistence, download)).value();
    fs::create_directories(destination());
    // The hidden name comes from the same function the merge uses, with this download's target and
    // identifier.
    auto const leftover = engine::merge_temp_path(target(download), download.id);
    std::ofstream{leftover} << "half a merge";
    // Built like the hidden file's name but not belonging to this download, so the removal has to
    // go by the exact name and not by a pattern.
    auto const look_alike = destination() / ".file.bin.0123abcd.tmp";
    std::ofstream{look_alike} << "the user's own";

    ASSERT_EQ(call("delete_download", {{"id", id_of(download)}, {"delete_file", false}}), success_reply("null"));

    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(look_alike));
}

TEST_F(DownloadCommandsNet, ClearingAllLeavesNoRunningTaskAndNoRecord)
{
    auto const first = running_download("/a.bin", random_bytes(FileBytes, 64));
    auto const second = running_download("/b.bin", random_bytes(FileBytes, 65));
    // Added but never resumed, so it has a record and no task. Clearing must remove it too.
    auto const queued = add_download("/c.bin");

    ASSERT_EQ(call("clear_all_downloads", nlohmann::json::object()), success_reply("null"));

    EXPECT_FALSE(run(core::CoreParts::of(core()).manager->is_running(first.id)));
    EXPECT_FALSE(run(core::CoreParts::of(core()).manager->is_running(second.id)));
    EXPECT_EQ(call("get_downloads", nlohmann::json::object()), success_reply("[]"));
    EXPECT_EQ(statuses(first.id).back(), DownloadStatus::Cancelled);
    EXPECT_EQ(statuses(second.id).back(), DownloadStatus::Cancelled);
    EXPECT_TRUE(statuses(queued.id).empty()) << "nothing ran, nothing announced";
}

} // namespace
} // namespace corvantile::test
