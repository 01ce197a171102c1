/*
 * Checks what a retry does with a stored download by running the real core against a local HTTP
 * server. The tests put a download into the state they need, call `retry_download`, and then
 * compare the queued record it announced, the log lines, the stored row and the file on disk.
 * Partial progress must survive a retry, a completed download must start over, a streaming link
 * must leave the normal path, and an unknown identifier must give an error. The announced record
 * matters because the run that follows soon overwrites the stored one.
 */
#include "core/core_parts.hpp"
#include "core/downloads/scratch_dir.hpp"
#include "core/engine/part_file.hpp"
#include "core/storage/download_rows.hpp"

#include "tests/core/core_net_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <fstream>

namespace corvantile::test {

namespace {

using types::DownloadStatus;

class RetryNet : public CoreNetFixture
{
protected:
    void save(types::Download const& download)
    {
        run(storage::save_download(core::CoreParts::of(core()).persistence, download)).value();
    }

    // The record the retry announced before it started the run: the one announced as queued (runs announce
    // their records with other statuses).
    std::optional<types::Download> announced(types::Uuid const& id)
    {
        // The first match wins, so after two retries of one download this would still give the
        // record of the first.
        for (auto const& event : events()) {
            if (auto const* updated = std::get_if<types::event::DownloadUpdated>(&event);
                updated && updated->download.id == id && updated->download.status == DownloadStatus::Queued) {
                return updated->download;
            }
        }
        return std::nullopt;
    }
};

// Whether a retry keeps what was downloaded decides the segment count its run starts with.
TEST_F(RetryNet, ProgressDecidesWhetherTheSegmentsStay)
{
    auto settings = run(core().get_settings());
    // Differs from the four segments stored below, so the count in the start line tells a new plan
    // from a kept one.
    settings.default_segments = 2;
    ASSERT_TRUE(run(core().update_settings(settings)));
    auto const data = random_bytes(FileBytes, 51);
    server_.serve("/f.bin", Resource::bytes(data));

    struct Case
    {
        char const* name;
        std::uint64_t first_segment_bytes;
        std::size_t kept_segments;
        std::uint32_t started_with;
    };
    // With 0 bytes the four stored segments are dropped and the default of 2 applies; a single
    // byte is enough to keep all 4.
    Case const cases[] = {
        {"no progress: planned anew", 0, 0, 2},
        {"one byte of progress: kept", 1, 4, 4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto download = add_download("/f.bin");
        download.status = DownloadStatus::Failed;
        download.error = "Network error: reset";
        download.size = data.size();
        download.retry_count = 2;
        auto const quarter = data.size() / 4;
        for (auto i = std::uint32_t{0}; i < 4; ++i) {
            // Ends are inclusive, and the last segment takes the remainder of the division: 10
            // bytes would give 0-1, 2-3, 4-5 and 6-9.
            auto const end = i == 3 ? data.size() - 1 : (i + 1) * quarter - 1;
            download.segments.push_back(types::Segment{i, i * quarter, end, 0, false});
        }
        download.segments[0].downloaded = c.first_segment_bytes;
        download.downloaded = c.first_segment_bytes;
        save(download);
        // The record claims this byte, so a part file has to hold it. It is the true first byte of
        // the data, as the finished file is compared whole.
        if (c.first_segment_bytes > 0) {
            auto const part = data_dir() / core::AppDataScratchFolder / engine::part_file_name(download.id, 0);
            std::filesystem::create_directories(part.parent_path());
            std::ofstream{part, std::ios::binary} << data.substr(0, c.first_segment_bytes);
        }

        ASSERT_TRUE(run(core().retry_download(download.id)));
        ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
        wait_until_ended(download.id);

        auto const queued = announced(download.id);
        ASSERT_TRUE(queued);
        EXPECT_EQ(queued->status, DownloadStatus::Queued);
        EXPECT_EQ(queued->error, std::nullopt);
        // The stored count of 2 plus this retry.
        EXPECT_EQ(queued->retry_count, 3U);
        EXPECT_EQ(queued->segments.size(), c.kept_segments);
        EXPECT_EQ(queued->downloaded, c.first_segment_bytes);
        // The comma closes the number, so "segments: 2," cannot match a count such as 20.
        EXPECT_EQ(lines_containing("Starting download " + types::uuid_to_string(download.id) +
                                   ": f.bin (segments: " + std::to_string(c.started_with) + ","),
                  1U);
        EXPECT_TRUE(read_file(target(download)) == data);
        // Both cases save the same file name, so the first result must be gone before the second
        // case runs.
        std::filesystem::remove(target(download));
    }
}

TEST_F(RetryNet, ACompletedDownloadRunsAgainFromScratchAndReplacesItsFile)
{
    auto const data = random_bytes(FileBytes, 52);
    server_.serve("/done.bin", Resource::bytes(data));
    auto const download = add_download("/done.bin");
    resume(download.id);
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    // Same length but another seed: only the content can show which run wrote the file.
    auto const changed = random_bytes(FileBytes, 53);
    server_.serve("/done.bin", Resource::bytes(changed));

    ASSERT_TRUE(run(core().retry_download(download.id)));
    auto const queued = announced(download.id);
    ASSERT_TRUE(queued);
    EXPECT_TRUE(queued->segments.empty());
    EXPECT_EQ(queued->completed_at, std::nullopt);
    // The first run already left a "completed" behind, so waiting for that status could return too
    // early. Four entries mean that the second run has recorded its end too; the queued
    // announcement is not among them.
    ASSERT_TRUE(wait_for([&] { return statuses(download.id).size() == 4; }));
    wait_until_ended(download.id);

    EXPECT_EQ(statuses(download.id), (std::vector{DownloadStatus::Downloading, DownloadStatus::Completed,
                                                  DownloadStatus::Downloading, DownloadStatus::Completed}));
    EXPECT_TRUE(read_file(target(download)) == changed) << "the new run's file, under the same name";
    EXPECT_EQ(stored(download.id).retry_count, 1U);
}

TEST_F(RetryNet, AStreamingLinkIsHandedToTheMediaStartUncounted)
{
    auto download = add_download("/live/master.m3u8");
    download.status = DownloadStatus::Failed;
    save(download);

    // The answer is ignored, since the test is only about where the retry sends the link, not
    // whether the media start succeeds.
    [[maybe_unused]] auto const answered = run(core().retry_download(download.id));

    EXPECT_EQ(lines_containing("[retry] Routing streaming download to HLS pipeline"), 1U);
    EXPECT_EQ(lines_containing("Retrying download"), 0U);
    EXPECT_EQ(announced(download.id), std::nullopt) << "nothing announced by the retry itself";
    EXPECT_EQ(stored(download.id).retry_count, 0U);
}

TEST_F(RetryNet, AnUnknownIdentifierIsNotFound)
{
    // A fresh identifier that was never stored, so the lookup has nothing to find.
    auto const id = types::new_uuid_v4();
    auto const answered = run(core().retry_download(id));
    ASSERT_FALSE(answered);
    EXPECT_EQ(types::to_string(answered.error()), "Download not found: " + types::uuid_to_string(id));
}

} // namespace

} // namespace corvantile::test
