/*
 * Runs downloads against a local test server and checks that the manager keeps its records in
 * step: the registry of running tasks, the stored status, the announced statuses and the part
 * files. Most tests serve a file slowly to catch a run in the middle, act on it, and then serve
 * the same bytes at full speed so that the download can finish and be compared with the source.
 * The two tests on speed limits measure time instead, with bounds worked out from the rates.
 * Waiting for a run to end is a step of its own, since a cancelled download leaves the registry
 * before its task is over.
 */
#include "core/core_parts.hpp"
#include "core/downloads/scratch_dir.hpp"
#include "core/engine/part_file.hpp"
#include "core/storage/download_rows.hpp"

#include "tests/core/core_net_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <algorithm>
#include <thread>

namespace corvantile::test {

namespace {

using namespace std::chrono_literals;
using types::DownloadStatus;

class DownloadManagerNet : public CoreNetFixture
{
protected:
    // The first byte each GET of `path` asked for.
    [[nodiscard]] std::vector<std::uint64_t> range_starts(std::string const& path) const
    {
        auto starts = std::vector<std::uint64_t>{};
        for (auto const& request : server_.requests_for(path)) {
            if (request.method != "GET") {
                // Requests of other methods carry no file content and would distort the count of
                // segment requests.
                continue;
            }
            // A GET without a Range header asks for the whole file and so counts as a start at 0.
            auto const range = request.header("Range").value_or("bytes=0-");
            // The number parser stops at the dash: "bytes=100-199" becomes "100-199" and yields
            // 100.
            starts.push_back(std::stoull(range.substr(range.find('=') + 1)));
        }
        return starts;
    }
};

TEST_F(DownloadManagerNet, ASecondStartOfARunningDownloadStartsNothing)
{
    // The slow rate keeps the first run busy while the second start arrives; a finished download
    // would not test the refusal.
    server_.serve("/f.bin", Resource::bytes(random_bytes(FileBytes, 1)).slow(SlowBytesPerSec));
    auto const download = add_download("/f.bin");
    auto const id = types::uuid_to_string(download.id);
    auto const settings = core::RunSettings{.segment_count = 4};

    ASSERT_TRUE(run(core::CoreParts::of(core()).manager->start_download(download, settings)));
    // The second start also answers success, so a caller cannot tell from the answer that nothing
    // new began; the log lines below show it.
    ASSERT_TRUE(run(core::CoreParts::of(core()).manager->start_download(download, settings)));

    EXPECT_EQ(lines_containing("Download " + id + " is already running"), 1U);
    EXPECT_EQ(lines_containing("Starting download " + id), 1U);
    EXPECT_TRUE(registered(download.id));
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Downloading));
    EXPECT_EQ(statuses(download.id), std::vector{DownloadStatus::Downloading}) << "one task, one announcement";
}

TEST_F(DownloadManagerNet, CancelRecordsCancelledForgetsTheTaskAndKeepsThePartsForAResume)
{
    auto const data = random_bytes(FileBytes, 2);
    server_.serve("/f.bin", Resource::bytes(data).slow(SlowBytesPerSec));
    auto const download = add_download("/f.bin");
    resume(download.id);
    // Makes sure there are parts worth keeping before the cancel; the same amount is the lower
    // bound for what must be left.
    wait_for_bytes(download.id, 128 * KiB);

    ASSERT_TRUE(run(core().cancel_download(download.id)));
    // Checked before waiting for the end of the task, because the cancel itself has to remove the
    // entry.
    EXPECT_FALSE(registered(download.id)) << "out of the registry at once";
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Cancelled);
    wait_until_ended(download.id);
    // The status is read again now that the task is over, as its late end could have overwritten
    // the Cancelled record.
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Cancelled);
    auto const kept = bytes_in_parts(download.id);
    EXPECT_GE(kept, 128 * KiB) << "the part files stay";
    auto const announced = statuses(download.id);
    EXPECT_EQ(std::count(announced.begin(), announced.end(), DownloadStatus::Cancelled), 1)
        << "the task, no longer registered, records nothing of its own";

    // Forgets the first run's requests, so that the ranges examined below belong to the resume
    // alone.
    server_.reset_records();
    server_.serve("/f.bin", Resource::bytes(data));
    resume(download.id);
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    EXPECT_TRUE(read_file(target(download)) == data);
    auto const starts = range_starts("/f.bin");
    // One GET for each of four segments; a further probing GET would make it five.
    EXPECT_EQ(starts.size(), 4U) << "no new probe, one request per segment";
    // A start at 0 would mean that segment 0 threw its part away and began again.
    EXPECT_TRUE(std::none_of(starts.begin(), starts.end(), [](auto start) { return start == 0; }))
        << "segment 0 continued from its part";
}

TEST_F(DownloadManagerNet, AQuickCancelThenResumeKeepsControlOfTheNewRun)
{
    auto const data = random_bytes(FileBytes, 3);
    server_.serve("/f.bin", Resource::bytes(data).slow(SlowBytesPerSec));
    auto const download = add_download("/f.bin");
    resume(download.id);
    wait_for_bytes(download.id, 64 * KiB);

    ASSERT_TRUE(run(core().cancel_download(download.id)));
    // There is deliberately no wait between cancel and resume: the old task may still be winding
    // down while the new one registers under the same id.
    resume(download.id);
    EXPECT_TRUE(registered(download.id)) << "the end of the cancelled run must not take the new run's entry";
    // Waits for the second Downloading, since the first run has already announced one and a plain
    // wait for that status could be satisfied by it.
    ASSERT_TRUE(wait_for([&] {
        auto const seen = statuses(download.id);
        return std::count(seen.begin(), seen.end(), DownloadStatus::Downloading) == 2;
    }));
    EXPECT_EQ(statuses(download.id),
              (std::vector{DownloadStatus::Downloading, DownloadStatus::Cancelled, DownloadStatus::Downloading}))
        << "the old run's own end is not recorded after the new run's start";
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Downloading);

    // The new run answers to its flags.
    ASSERT_TRUE(run(core().pause_download(download.id)));
    // The run ends only if the pause reached the new task's flags and not those of the cancelled
    // one.
    wait_until_ended(download.id);
    EXPECT_FALSE(registered(download.id));
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Paused);

    server_.serve("/f.bin", Resource::bytes(data));
    resume(download.id);
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    // The finished file is made up of pieces from several runs, so equal content shows that each
    // one continued at the right offset.
    EXPECT_TRUE(read_file(target(download)) == data);
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Completed);
}

TEST_F(DownloadManagerNet, ANewSpeedLimitReachesARunningTransferAtOnce)
{
    // The server sends 128 KiB/s while the limit lets 4 KiB/s through, so the client holds a growing backlog
    // and the worker waits on the limiter. Lifting the limit must let it write that backlog within the limiter's
    // 50 ms wait: at the old rate the same bytes would take eight seconds.
    auto constexpr Backlog = 32 * KiB;
    // The limiter's bound plus scheduling on a machine running every suite at once, which has taken a second;
    // half the old rate's time.
    auto constexpr AllowedLatency = 4s;
    auto const data = random_bytes(256 * KiB, 4);
    server_.serve("/f.bin", Resource::bytes(data).slow(128 * KiB));
    auto const download = add_download("/f.bin");
    // With a single segment, one worker alone uses the limit and the growth of the parts is easy
    // to foretell.
    auto const limited = core::RunSettings{.speed_limit = 4 * KiB, .segment_count = 1};
    ASSERT_TRUE(run(core::CoreParts::of(core()).manager->start_download(download, limited)));
    wait_for_bytes(download.id, 1);
    std::this_thread::sleep_for(500ms);
    auto const before = bytes_in_parts(download.id);
    // In half a second the server can send about 64 KiB, while the limit adds some 2 KiB to
    // whatever was let through at first. A figure under 24 KiB therefore tells the two apart.
    ASSERT_LT(before, 24 * KiB) << "the limit holds";

    // Taken before the call, so the time the change itself needs counts towards the latency.
    auto const changed_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        run(core::CoreParts::of(core()).manager->set_download_speed_limit(download.id, std::nullopt, std::nullopt)));
    // The wait is longer than the eight seconds of the old rate, so a change that came too late is
    // normally caught by the latency check below and not by this timeout.
    ASSERT_TRUE(wait_for([&] { return bytes_in_parts(download.id) >= before + Backlog; }, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - changed_at, AllowedLatency);
    // Lifting the limit must reach the stored record as well as the running transfer.
    EXPECT_EQ(stored(download.id).speed_limit, std::nullopt) << "the record keeps the new own limit";
    EXPECT_EQ(lines_containing("Updated speed limit for active download " + types::uuid_to_string(download.id) +
                               " to None (effective: None)"),
              1U);

    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    EXPECT_TRUE(read_file(target(download)) == data);

    // An id without a record is an error that names the id, even though there is no transfer to
    // change either.
    auto const unknown = types::new_uuid_v4();
    auto const missing = run(core::CoreParts::of(core()).manager->set_download_speed_limit(unknown, 5, 5));
    ASSERT_FALSE(missing);
    EXPECT_EQ(types::to_string(missing.error()), "Download not found: " + types::uuid_to_string(unknown));
}

TEST_F(DownloadManagerNet, TheGlobalSpeedLimitCapsAllTransfersTogetherUntilItIsLifted)
{
    // Two downloads of two segments each, from a server that sends as fast as it can. Together they may not get
    // more than the global bucket's first fill and its rate since the limit was set: 96 KiB at 32 KiB/s means two
    // seconds at least. Lifting the limit through the settings lets both run on and finish.
    auto constexpr Limit = 32 * KiB;
    auto constexpr Observed = 96 * KiB;
    // Each file is larger than the observed amount, so neither download can finish before the
    // measurement is done.
    auto const data = random_bytes(512 * KiB, 7);
    server_.serve("/a.bin", Resource::bytes(data));
    server_.serve("/b.bin", Resource::bytes(data));
    auto const a = add_download("/a.bin");
    auto const b = add_download("/b.bin");
    auto settings = run(core().get_settings());
    settings.global_speed_limit = Limit;
    // The limit has to be in force before either download starts, or unlimited bytes would spoil
    // the measurement.
    ASSERT_TRUE(run(core().update_settings(settings)));

    auto const started_at = std::chrono::steady_clock::now();
    // Sets no limit of its own, so only the global one can hold these runs back.
    auto const unlimited = core::RunSettings{.segment_count = 2};
    ASSERT_TRUE(run(core::CoreParts::of(core()).manager->start_download(a, unlimited)));
    ASSERT_TRUE(run(core::CoreParts::of(core()).manager->start_download(b, unlimited)));
    // Adds up the parts of both downloads, because the limit is shared: a limit applied to each
    // one separately would reach this sum in about half the time.
    ASSERT_TRUE(wait_for([&] { return bytes_in_parts(a.id) + bytes_in_parts(b.id) >= Observed; }, 20s));
    auto const elapsed = std::chrono::steady_clock::now() - started_at;
    // (96 - 32) KiB at 32 KiB/s; a little less for the rounding of the clocks.
    EXPECT_GE(elapsed, 1900ms) << "the downloads ran past the global limit";

    // Zero means no global limit. At the old rate the remaining 928 KiB would take another 29
    // seconds.
    settings.global_speed_limit = 0;
    ASSERT_TRUE(run(core().update_settings(settings)));
    ASSERT_TRUE(wait_for_status(a.id, DownloadStatus::Completed));
    ASSERT_TRUE(wait_for_status(b.id, DownloadStatus::Completed));
    wait_until_ended(a.id);
    wait_until_ended(b.id);
    EXPECT_TRUE(read_file(target(a)) == data);
    EXPECT_TRUE(read_file(target(b)) == data);
}

} // namespace

} // namespace corvantile::test
