/*
 * Runs DownloadTask against a local HTTP server and checks each outcome in the target file, the
 * part files, the stored record, the events and the requests the server saw. A case usually serves
 * a resource, adds a download, starts a task, waits with finish() and then compares. The resume
 * cases first interrupt a run with stop_after and build the next task from the record that run
 * stored. Expected ranges and sizes rely on segment ends being inclusive.
 */
#include "core/engine/download_task.hpp"
#include "core/engine/merge.hpp"
#include "core/engine/part_file.hpp"
#include "core/storage/download_rows.hpp"

#include "tests/engine/engine_net_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/wait_for.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;
using types::DownloadStatus;
using types::Segment;
namespace event = types::event;

auto constexpr MiB = std::size_t{1024 * 1024};

// How quickly a pause or a cancel must end a running download: a few seconds' slack for a machine running every
// suite at once, still far below the transfer, stall or retry delay each case would otherwise wait out.
auto constexpr StopWithin = 3s;

// Adds to the network fixture the means to interrupt a transfer or a merge at a chosen point and
// to gather what it left behind.
class DownloadTaskNet : public EngineNetFixture
{
protected:
    // The Range header of each GET of `path`, in order; "" for none.
    [[nodiscard]] std::vector<std::string> ranges_asked(std::string const& path) const
    {
        auto ranges = std::vector<std::string>{};
        for (auto const& request : server_.requests_for(path)) {
            // HEAD requests are left out, so the list holds only the requests for content.
            // Segments are fetched in parallel and arrive in any order, so callers that compare
            // several ranges sort them first.
            if (request.method == "GET") {
                ranges.push_back(request.header("Range").value_or(""));
            }
        }
        return ranges;
    }

    // Counts the parts by trying the engine's own file name for indexes 0 to 99, which covers the
    // 64 segments a download may have. Empty parts count too.
    [[nodiscard]] std::size_t parts_on_disk(types::Download const& download, std::filesystem::path const& folder) const
    {
        auto count = std::size_t{0};
        for (auto i = std::uint32_t{0}; i < 100; ++i) {
            count += std::filesystem::exists(engine::part_file_path(folder, download.id, i)) ? 1 : 0;
        }
        return count;
    }

    // Runs the task until `bytes` are stored, sets the flag, and returns how long the task took to end after it.
    std::chrono::steady_clock::duration stop_after(engine::DownloadTask task, std::uint64_t bytes, bool cancel)
    {
        // The caller built the task before this line, so control_ already belongs to it. The copy
        // keeps the same flags and counter for the whole measurement.
        auto const control = control_;
        auto running = start(std::move(task));
        // A failed expectation does not leave the function, so the flag is still set and the task
        // is still awaited when the bytes fail to arrive.
        EXPECT_TRUE(wait_for([&] { return control->byte_counter.load() >= bytes; }, 20s));
        auto const flagged = std::chrono::steady_clock::now();
        (cancel ? control->cancel_flag : control->pause_flag).store(true);
        // A paused or cancelled task ends with a success result; only failures are errors.
        EXPECT_TRUE(finish(running));
        return std::chrono::steady_clock::now() - flagged;
    }

    // Merges the parts of `download` (every segment complete) in a child process that is killed once the first
    // part is copied: what a kill of the program during a merge leaves behind.
    void kill_during_merge(types::Download const& download, std::filesystem::path const& final_path) const
    {
        auto parts = std::vector<engine::MergePart>{};
        for (auto const& segment : download.segments) {
            // The end is inclusive, so a segment from 0 to MiB - 1 counts MiB bytes.
            parts.push_back({segment.index, part_path(download, segment.index), segment.end - segment.start + 1});
        }
        auto const child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not return into the test framework, so it leaves by SIGKILL or _exit.
        // SIGKILL runs no destructors, which is why the unfinished merge file stays; exit code 1
        // tells the parent that the merge failed before that point.
        if (child == 0) {
            auto target = engine::MergeTarget::prepare(parts, final_path, download.id, download.size);
            if (target && target->copy_part(0)) {
                ::raise(SIGKILL);
            }
            ::_exit(1);
        }
        auto status = 0;
        // Polling with WNOHANG turns a hung child into a failure after 20 seconds instead of
        // blocking the suite. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(wait_for([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20s));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the merge failed before the kill";
    }

    [[nodiscard]] static std::set<std::string> names_in(std::filesystem::path const& folder)
    {
        // A set makes the comparison independent of the order in which the directory lists its
        // entries.
        auto names = std::set<std::string>{};
        for (auto const& entry : std::filesystem::directory_iterator{folder}) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Picks the events of one type, keeping their order, so that a test can check them without
    // caring what came between.
    template<class Event>
    [[nodiscard]] static std::vector<Event> only(std::vector<types::CoreEvent> const& events)
    {
        auto found = std::vector<Event>{};
        for (auto const& e : events) {
            if (auto const* wanted = std::get_if<Event>(&e)) {
                found.push_back(*wanted);
            }
        }
        return found;
    }
};

// 10,000,000 bytes in four segments give 2,500,000 each, so the second one covers 2500000 to
// 4999999.
TEST_F(DownloadTaskNet, TenMegabytesInFourSegmentsArriveIntact)
{
    auto const data = random_bytes(10'000'000);
    server_.serve("/big.bin", Resource::bytes(data));
    auto const download = add_download("/big.bin");

    auto running = start(task_for(download, 4));

    ASSERT_TRUE(finish(running));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte strings on a
    // mismatch.
    EXPECT_TRUE(read_file(target_path(download)) == data) << "the file differs from the server's";
    EXPECT_FALSE(std::filesystem::exists(scratch())) << "the parts and their emptied folder are gone";
    auto ranges = ranges_asked("/big.bin");
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-2499999", "bytes=2500000-4999999", "bytes=5000000-7499999",
                                                "bytes=7500000-9999999"}));

    auto const saved = stored(download.id);
    EXPECT_EQ(saved.status, DownloadStatus::Completed);
    EXPECT_EQ(saved.size, 10'000'000U);
    EXPECT_EQ(saved.downloaded, 10'000'000U);
    EXPECT_TRUE(saved.completed_at.has_value());
    ASSERT_EQ(saved.segments.size(), 4U);
    for (auto const& segment : saved.segments) {
        EXPECT_TRUE(segment.complete);
        EXPECT_EQ(segment.downloaded, segment.end - segment.start + 1);
    }

    auto const events = take_events();
    EXPECT_EQ(statuses(events), (std::vector{DownloadStatus::Downloading, DownloadStatus::Completed}));
    // The first three events and the last have fixed places; the number of progress events between
    // them depends on timing. The size check guards the indexing below.
    ASSERT_GE(events.size(), 5U);
    EXPECT_EQ(std::get<event::DownloadProgress>(events[1]), (event::DownloadProgress{download.id, 0, std::nullopt, 0}));
    EXPECT_EQ(std::get<event::DownloadUpdated>(events[2]).download.segments.size(), 4U) << "the plan is announced";
    EXPECT_EQ(std::get<event::DownloadUpdated>(events.back()).download.status, DownloadStatus::Completed);
    EXPECT_EQ(std::get<event::DownloadUpdated>(events.back()).download.completed_at, saved.completed_at)
        << "the announced record carries the stored completion time";
}

// Eight segments are requested, but without range support the plan falls back to one. The task
// still sends a Range for the whole file and accepts the complete body as the answer.
TEST_F(DownloadTaskNet, AServerWithoutRangesGivesOneSegment)
{
    auto const data = random_bytes(2 * MiB);
    server_.serve("/f.bin", Resource::bytes(data).without_ranges());
    auto const download = add_download("/f.bin");

    auto running = start(task_for(download, 8));

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    // The fields of a Segment are index, start, inclusive end, bytes downloaded and whether it is
    // complete.
    EXPECT_EQ(stored(download.id).segments, (std::vector<Segment>{{0, 0, 2 * MiB - 1, 2 * MiB, true}}));
    EXPECT_EQ(ranges_asked("/f.bin"), (std::vector<std::string>{fmt::format("bytes=0-{}", 2 * MiB - 1)}));
}

TEST_F(DownloadTaskNet, AnAnswerWithoutLengthGivesAnOpenSegmentWhoseSizeIsLearnedBeforeTheMerge)
{
    auto const data = random_bytes(300'000);
    server_.serve("/stream", Resource::bytes(data).chunked());
    auto const download = add_download("/stream");

    auto running = start(task_for(download, 4));

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    // The one-byte probe comes first and finds no size either, so the real request carries no
    // Range at all.
    EXPECT_EQ(ranges_asked("/stream"), (std::vector<std::string>{"bytes=0-0", ""}));
    auto const events = take_events();
    auto const updates = only<event::DownloadUpdated>(events);
    // The three updates are the plan with its open end, the size once the body has ended, and the
    // completed record.
    ASSERT_EQ(updates.size(), 3U);
    EXPECT_EQ(updates[0].download.segments, (std::vector<Segment>{{0, 0, Segment::OpenEnd, 0, false}}));
    EXPECT_EQ(updates[1].download.size, 300'000U) << "learned before the merge";
    EXPECT_EQ(updates[1].download.status, DownloadStatus::Downloading);
    // With the size known, the open end is replaced by the last byte's offset, 299,999.
    EXPECT_EQ(stored(download.id).segments, (std::vector<Segment>{{0, 0, 299'999, 300'000, true}}));
}

TEST_F(DownloadTaskNet, AnEmptyFileIsDownloaded)
{
    server_.serve("/empty", Resource::bytes(""));
    auto const download = add_download("/empty");

    auto running = start(task_for(download, 4));

    ASSERT_TRUE(finish(running));
    EXPECT_EQ(read_file(target_path(download)), "");
    auto const saved = stored(download.id);
    EXPECT_EQ(saved.status, DownloadStatus::Completed);
    EXPECT_EQ(saved.size, 0U);
    // The end stays open even though the segment is complete: with inclusive ends, 0 to 0 would
    // already mean one byte, so an empty range cannot be written.
    EXPECT_EQ(saved.segments, (std::vector<Segment>{{0, 0, Segment::OpenEnd, 0, true}}));
}

// The one-byte ranged GET asks what HEAD did not tell: the size, or whether ranges are served at all when HEAD is
// refused or answered with an error page, also for a record whose size the link probe already found.
TEST_F(DownloadTaskNet, TheOneByteProbeAsksWhatHeadDidNotTell)
{
    // Each row describes what HEAD reveals and whether the record already has a size;
    // `one_byte_probe` is the expected consequence. The last row is the counterexample: HEAD shows
    // that ranges are served and the size is known, so nothing is left to ask.
    struct Case
    {
        char const* name;
        Resource resource;
        bool head_is_error_page;
        bool size_known;
        bool one_byte_probe;
    };
    // The odd byte shows where a remainder goes: the first segment covers 0 to 1048575 and the
    // last, one byte longer, 1048576 to 2097152.
    auto const data = random_bytes(2 * MiB + 1);
    Case const cases[] = {
        {"HEAD without length", Resource::bytes(data).head_without_length(), false, false, true},
        {"HEAD refused", Resource::bytes(data).refuse_head(), false, false, true},
        {"HEAD answered 404 with the error page's length", Resource::bytes(data), true, false, true},
        {"HEAD refused, size known", Resource::bytes(data).refuse_head(), false, true, true},
        {"HEAD answered 404, size known", Resource::bytes(data), true, true, true},
        {"HEAD with ranges, size known", Resource::bytes(data).head_without_length(), false, true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one path, so the requests of the row before must be forgotten.
        server_.reset_records();
        server_.serve("/f.bin", c.resource);
        // A hook that returns nothing lets the served resource answer. Here only HEAD is replaced,
        // so GET still delivers the file.
        server_.on_request("/f.bin", [&c](RecordedRequest const& request, std::size_t) -> std::optional<Resource> {
            if (c.head_is_error_page && request.method == "HEAD") {
                return Resource::status(404);
            }
            return std::nullopt;
        });
        auto download = add_download("/f.bin");
        if (c.size_known) {
            download.size = data.size();
        }

        auto running = start(task_for(download, 2));

        ASSERT_TRUE(finish(running));
        EXPECT_TRUE(read_file(target_path(download)) == data);
        EXPECT_EQ(stored(download.id).size, data.size());
        EXPECT_EQ(stored(download.id).segments.size(), 2U) << "the ranges found make two segments";
        auto ranges = ranges_asked("/f.bin");
        if (c.one_byte_probe) {
            // The probe has to be the very first GET. It is taken off before sorting, so the
            // remaining list holds only the two segments.
            ASSERT_FALSE(ranges.empty());
            EXPECT_EQ(ranges.front(), "bytes=0-0");
            ranges.erase(ranges.begin());
        }
        std::sort(ranges.begin(), ranges.end());
        EXPECT_EQ(ranges, (std::vector<std::string>{fmt::format("bytes=0-{}", MiB - 1),
                                                    fmt::format("bytes={}-{}", MiB, data.size() - 1)}));
    }
}

TEST_F(DownloadTaskNet, AFailingSegmentIsRetriedThenFailsTheDownload)
{
    auto const data = random_bytes(4 * MiB);
    // This is 2097152 to 3145727, the range of the segment with index 2; the error texts count
    // segments from zero.
    auto const third = fmt::format("bytes={}-{}", 2 * MiB, 3 * MiB - 1);
    server_.serve("/f.bin", Resource::bytes(data));
    server_.on_request("/f.bin", [&](RecordedRequest const& request, std::size_t) -> std::optional<Resource> {
        // Only this range fails, which shows that the other three segments are neither disturbed
        // nor fetched again.
        if (request.header("Range") == third) {
            return Resource::status(500);
        }
        return std::nullopt;
    });
    auto const download = add_download("/f.bin");
    auto parts = parts_for(download, 4);
    parts.max_retries = 2;
    auto capture = LogCapture{"corvantile_core::engine::download_task=info"};
    // Declared after `capture` so that it is destroyed first, while the pipeline it refers to
    // still exists.
    auto const scope = log::ScopedDefault{capture.pipeline()};

    auto running = start(engine::DownloadTask{std::move(parts)});

    auto const result = finish(running);
    auto const text = std::string{"Server error: 500 - Failed to download segment 2"};
    ASSERT_FALSE(result);
    EXPECT_EQ(types::to_string(result.error()), text);
    auto const asked = ranges_asked("/f.bin");
    // max_retries counts the requests after the first one, so 2 allows three in all. They match
    // the two warnings and the final error checked below.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), third), 3);
    auto const saved = stored(download.id);
    EXPECT_EQ(saved.status, DownloadStatus::Failed);
    EXPECT_EQ(saved.error, text);
    EXPECT_EQ(parts_on_disk(download, scratch()), 4U) << "every part stays for a retry";
    EXPECT_EQ(saved.downloaded, 3 * MiB) << "the three finished segments are counted";

    auto const lines = capture.lines_without_time();
    // Looks for whole lines anywhere in the capture, since other messages may come between them.
    auto const has = [&lines](std::string const& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    auto const target = std::string{"corvantile_core::engine::download_task: "};
    EXPECT_TRUE(has(" WARN " + target + "Segment 2 failed (attempt 1/2): " + text + ". Will retry.\n"));
    EXPECT_TRUE(has(" WARN " + target + "Segment 2 failed (attempt 2/2): " + text + ". Will retry.\n"));
    EXPECT_TRUE(has(" INFO " + target + "Retrying 1 failed segments after 0 seconds delay...\n"));
    EXPECT_TRUE(has("ERROR " + target + "Segment 2 failed after 2 attempts: " + text + "\n"));
}

TEST_F(DownloadTaskNet, ASegmentThatRecoversWithinItsRetriesCompletes)
{
    auto const data = random_bytes(4 * MiB);
    auto const first = fmt::format("bytes=0-{}", MiB - 1);
    // The counter is atomic because the hook may run on the server's side while the test waits,
    // and shared so that it lives as long as the hook does.
    auto failures = std::make_shared<std::atomic<int>>(0);
    server_.serve("/f.bin", Resource::bytes(data));
    server_.on_request("/f.bin", [&, failures](RecordedRequest const& request, std::size_t) -> std::optional<Resource> {
        // The range is compared first, so requests of other segments do not use up the two
        // failures. At most two answers are cut after 500 bytes, and two retries are enough to get
        // past them.
        if (request.header("Range") == first && failures->fetch_add(1) < 2) {
            return Resource::bytes(data).close_after(500);
        }
        return std::nullopt;
    });
    auto const download = add_download("/f.bin");
    auto parts = parts_for(download, 4);
    parts.max_retries = 2;

    auto running = start(engine::DownloadTask{std::move(parts)});

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == data);
}

TEST_F(DownloadTaskNet, ALoginDemandIsAnnouncedThenRecorded)
{
    server_.serve("/secret.bin", Resource::bytes("x").require_basic_auth("ada", "pw"));
    auto const download = add_download("/secret.bin");

    auto running = start(task_for(download, 4));

    auto const result = finish(running);
    ASSERT_FALSE(result);
    auto const events = take_events();
    auto const text = std::string{"Authentication required for 127.0.0.1 (HTTP 401)"};
    // The demand for a login must come before the Failed status, so a listener already knows the
    // host and URL when the download ends.
    ASSERT_EQ(events.size(), 4U);
    EXPECT_EQ(std::get<event::CredentialRequired>(events[2]),
              (event::CredentialRequired{download.id, "127.0.0.1", server_.url("/secret.bin"), 401}));
    EXPECT_EQ(std::get<event::DownloadStatusChanged>(events[3]),
              (event::DownloadStatusChanged{download.id, DownloadStatus::Failed, text}));
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Failed);
}

TEST_F(DownloadTaskNet, ALoginBehindARedirectIsAskedForThatHostAndThenUsed)
{
    auto const data = random_bytes(1500 * 1000);
    auto const secret = server_.localhost_url("/secret.bin");
    server_.serve("/start.bin", Resource::redirect(secret));
    server_.serve("/secret.bin", Resource::bytes(data).require_basic_auth("ada", "pw"));
    auto const download = add_download("/start.bin");

    auto first = start(task_for(download, 2));

    ASSERT_FALSE(finish(first));
    auto const demands = only<event::CredentialRequired>(take_events());
    ASSERT_EQ(demands.size(), 1U);
    EXPECT_EQ(demands[0], (event::CredentialRequired{download.id, "localhost", secret, 401}));
    // The stored record, not the original one, feeds the second run, because it holds the final
    // URL learned from the redirect.
    auto const failed = stored(download.id);
    EXPECT_EQ(failed.final_url, secret) << "the next attempt asks the host that wants the login";

    // The user saves a login for that host and retries.
    auto parts = parts_for(failed, 2);
    parts.credentials = engine::SiteLogin{"ada", "pw", "localhost"};
    auto second = start(engine::DownloadTask{std::move(parts)});

    ASSERT_TRUE(finish(second));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    // The records were not reset, so this covers the requests of both runs.
    for (auto const& request : server_.requests_for("/start.bin")) {
        EXPECT_FALSE(request.header("Authorization")) << "the login never goes to another host";
    }
    EXPECT_EQ(server_.requests_for("/secret.bin").back().header("Authorization"),
              basic_authorization(BasicCredentials{"ada", "pw"}));
}

TEST_F(DownloadTaskNet, CookiesStayOnTheSiteOfTheLink)
{
    auto const data = random_bytes(1500 * 1000);
    // As in the login case, localhost plays the part of another host than the link's 127.0.0.1.
    server_.serve("/start.bin", Resource::redirect(server_.localhost_url("/file.bin")));
    server_.serve("/file.bin", Resource::bytes(data));
    auto download = add_download("/start.bin");
    download.cookies = "session=1";

    auto running = start(task_for(download, 2));

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    // The link's own host does receive the cookie, so its absence below is not due to it being
    // dropped altogether.
    EXPECT_EQ(server_.last_request("/start.bin")->header("Cookie"), "session=1");
    auto const fetched = server_.requests_for("/file.bin");
    ASSERT_EQ(fetched.size(), 3U); // the redirected HEAD, then the two segments asked at the final URL
    for (auto const& request : fetched) {
        EXPECT_FALSE(request.header("Cookie")) << "an IP address shares its cookies with no other host";
    }
}

TEST_F(DownloadTaskNet, PauseAndCancelMidTransferStopAtOnceAndKeepTheParts)
{
    for (auto const cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "pause");
        // A different seed in each pass makes bytes left over from the other pass show up as a
        // mismatch.
        auto const data = random_bytes(2 * MiB, cancel ? 2 : 1);
        server_.serve("/slow.bin", Resource::bytes(data).slow(256 * 1024));
        auto const download = add_download("/slow.bin");

        // The flag is set after 128 KiB of the 2 MiB have arrived, so the throttled transfer is
        // still far from done.
        EXPECT_LT(stop_after(task_for(download, 4), 128 * 1024, cancel), StopWithin);

        auto const saved = stored(download.id);
        auto const status = cancel ? DownloadStatus::Cancelled : DownloadStatus::Paused;
        EXPECT_EQ(saved.status, status);
        EXPECT_EQ(statuses(take_events()).back(), status);
        auto stored_bytes = std::uint64_t{0};
        for (auto const& segment : saved.segments) {
            auto const part = part_path(download, segment.index);
            ASSERT_TRUE(std::filesystem::exists(part));
            EXPECT_EQ(segment.downloaded, std::filesystem::file_size(part)) << "each worker saved its progress";
            // A part holds a prefix of its segment without gaps; a resume depends on that, as it
            // continues at start plus the stored count.
            EXPECT_TRUE(read_file(part) == data.substr(segment.start, segment.downloaded));
            stored_bytes += segment.downloaded;
        }
        // The flag was raised only once this many bytes were counted, so the parts together must
        // hold at least as many.
        EXPECT_GE(stored_bytes, 128U * 1024U);
        if (!cancel) {
            EXPECT_EQ(saved.downloaded, stored_bytes) << "the record counts what its parts hold";
        }
    }
}

TEST_F(DownloadTaskNet, AResumeContinuesFromThePartFiles)
{
    auto const data = random_bytes(2 * MiB);
    server_.serve("/f.bin", Resource::bytes(data).slow(256 * 1024));
    auto const download = add_download("/f.bin");
    stop_after(task_for(download, 4), 128 * 1024, false);
    auto const paused = stored(download.id);
    // From here the records show only the resumed run, and the file is served without the
    // throttle.
    server_.reset_records();
    server_.serve("/f.bin", Resource::bytes(data));

    auto running = start(task_for(paused, 4));

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    auto asked = ranges_asked("/f.bin");
    auto expected = std::vector<std::string>{};
    for (auto const& segment : paused.segments) {
        // Each request must begin right after the bytes on disk. Segment 1 starts at 524288; with
        // 40,000 bytes stored it asks for bytes=564288-1048575.
        expected.push_back(fmt::format("bytes={}-{}", segment.start + segment.downloaded, segment.end));
    }
    std::sort(asked.begin(), asked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected);
    // The count includes HEAD, so exactly four requests means that the stored plan was used as it
    // stood.
    EXPECT_EQ(server_.request_count("/f.bin"), 4U) << "no new probe for a planned download";
}

TEST_F(DownloadTaskNet, AResumeAfterAScratchFolderChangeFindsItsParts)
{
    auto const data = random_bytes(2 * MiB);
    server_.serve("/f.bin", Resource::bytes(data).slow(256 * 1024));
    auto const download = add_download("/f.bin");
    stop_after(task_for(download, 4), 128 * 1024, false);
    server_.reset_records();
    server_.serve("/f.bin", Resource::bytes(data));

    // The setting now chooses another folder; the old one is among the candidates.
    auto parts = parts_for(stored(download.id), 4);
    // New parts would go to the first folder, while the existing ones have to be found through the
    // candidates.
    parts.scratch_dir = sandbox_ / "new-scratch";
    parts.scratch_candidates = {sandbox_ / "new-scratch", scratch()};
    auto running = start(engine::DownloadTask{std::move(parts)});

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    for (auto const& range : ranges_asked("/f.bin")) {
        // find() returns 0 only when the range begins with this text, which would mean that
        // segment 0 had lost its stored bytes.
        EXPECT_NE(range.find("bytes=0-"), 0U) << "segment 0 was not fetched again from its start";
    }
    // Both folders must be gone: the old one was emptied by the merge, and the new one must not be
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(scratch()));
    EXPECT_FALSE(std::filesystem::exists(sandbox_ / "new-scratch"));
}

TEST_F(DownloadTaskNet, PauseAndCancelDuringAStallStopAtOnce)
{
    for (auto const cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "pause");
        // The client has the program's two-minute stall limit: only the flags can end this wait.
        server_.serve("/stall.bin", Resource::bytes(random_bytes(MiB)).stall_after(300'000));
        auto const download = add_download("/stall.bin");

        // The threshold equals the point where the server falls silent, so the flag is raised
        // during the stall and not while data flows.
        EXPECT_LT(stop_after(task_for(download, 1), 300'000, cancel), StopWithin);

        EXPECT_EQ(stored(download.id).status, cancel ? DownloadStatus::Cancelled : DownloadStatus::Paused);
        // What arrived before the stall is kept to the last byte.
        EXPECT_EQ(std::filesystem::file_size(part_path(download, 0)), 300'000U);
    }
}

TEST_F(DownloadTaskNet, PauseAndCancelDuringTheRetryDelayStopAtOnce)
{
    for (auto const cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "pause");
        auto const data = random_bytes(2 * MiB);
        auto const second = fmt::format("bytes={}-{}", MiB, 2 * MiB - 1);
        // Both passes use the same path, and the count at the end must see the requests of this
        // pass only.
        server_.reset_records();
        server_.serve("/f.bin", Resource::bytes(data));
        server_.on_request("/f.bin", [second](RecordedRequest const& request, std::size_t) -> std::optional<Resource> {
            return request.header("Range") == second ? std::optional{Resource::status(503)} : std::nullopt;
        });
        auto const download = add_download("/f.bin");
        // Time on this clock moves only when the test advances it, and it never does here. The
        // 3600-second delay cannot run out, so only the flag can end the wait.
        auto clock = ManualClock{};
        auto parts = parts_for(download, 2);
        parts.clock = &clock;
        parts.max_retries = 3;
        parts.retry_delay_seconds = 3600;
        auto const control = control_;
        auto running = start(engine::DownloadTask{std::move(parts)});
        // The progress reporter sleeps on the clock; so does the task once it waits before the retry.
        ASSERT_TRUE(wait_for([&] { return clock.sleepers() == 2; }));

        auto const flagged = std::chrono::steady_clock::now();
        (cancel ? control->cancel_flag : control->pause_flag).store(true);
        ASSERT_TRUE(finish(running));

        EXPECT_LT(std::chrono::steady_clock::now() - flagged, StopWithin);
        EXPECT_EQ(stored(download.id).status, cancel ? DownloadStatus::Cancelled : DownloadStatus::Paused);
        auto const asked = ranges_asked("/f.bin");
        // A single request shows that the flag ended the delay and no retry followed.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), second), 1);
    }
}

// A download limited to 16 KiB/s writes what the limiter grants in small steps: every step of the clock writes
// something and no write waits for more than the bucket holds, so the segment reports progress at least every
// 1.5 s instead of once per large chunk.
TEST_F(DownloadTaskNet, ALimitedDownloadMovesInSteadySteps)
{
    auto constexpr Limit = std::uint64_t{16 * 1024};
    auto constexpr Step = 250ms;
    auto constexpr LongestSilence = 1500ms;
    // Six times the limit leaves 81,920 bytes after the first full bucket. At 4096 bytes for each
    // 250 ms step, that is about 20 steps.
    auto const data = random_bytes(6 * Limit);
    server_.serve("/f.bin", Resource::bytes(data));
    auto const download = add_download("/f.bin");
    auto clock = ManualClock{};
    auto parts = parts_for(download, 1);
    parts.clock = &clock;
    // The limiter and the task share the manual clock, so tokens appear only when the loop below
    // advances it.
    parts.rate_limiter = engine::RateLimiter::create(clock, Limit);
    auto const control = control_;
    auto running = start(engine::DownloadTask{std::move(parts)});

    // The bucket starts full: its second's worth goes at once.
    ASSERT_TRUE(wait_for([&] { return control->byte_counter.load() >= Limit; }, 10s));
    // Events of the first burst are dropped; otherwise they would count as progress for the first
    // step.
    static_cast<void>(take_events());
    auto silence = 0ms;
    while (control->byte_counter.load() < data.size()) {
        auto const before = control->byte_counter.load();
        clock.advance(Step);
        // Silence is measured in the manual clock's time, so a slow machine does not lengthen it.
        // Six steps without an event reach the 1500 ms allowed, and the seventh fails.
        silence += Step;
        // The clock moves on only after this step's bytes have been written; otherwise several
        // grants could pile up and hide one that wrote nothing.
        ASSERT_TRUE(wait_for([&] { return control->byte_counter.load() > before; }, 10s))
            << "a step of the clock wrote nothing after " << before << " bytes";
        EXPECT_LE(control->byte_counter.load() - before, Limit) << "one write took more than the bucket holds";
        if (!only<event::SegmentProgress>(take_events()).empty()) {
            silence = 0ms;
        }
        EXPECT_LE(silence, LongestSilence) << "no progress event by " << before << " bytes";
    }
    // The progress reporter sleeps on the clock until the task stops it.
    ASSERT_TRUE(wait_for(
        [&] {
            // Keeps advancing the clock until the task is done; merely waiting on the future could
            // leave a sleeper that never wakes.
            clock.advance(Step);
            return running.wait_for(10ms) == std::future_status::ready;
        },
        10s));
    ASSERT_TRUE(running.get());
    EXPECT_TRUE(read_file(target_path(download)) == data);
}

TEST_F(DownloadTaskNet, AServerThatIgnoresRangesOnResumeMakesTheDownloadStartOver)
{
    auto const data = random_bytes(2 * MiB);
    server_.serve("/f.bin", Resource::bytes(data).slow(256 * 1024));
    auto const download = add_download("/f.bin");
    stop_after(task_for(download, 4), 128 * 1024, false);
    // The stored plan has four segments with partial data, but the server now answers each range
    // with the whole file. Such a body cannot continue a part, so the old plan and its parts are
    // dropped.
    server_.serve("/f.bin", Resource::bytes(data).without_ranges());

    auto running = start(task_for(stored(download.id), 4));

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    EXPECT_EQ(stored(download.id).segments, (std::vector<Segment>{{0, 0, 2 * MiB - 1, 2 * MiB, true}}))
        << "after a whole-file answer the new plan is one segment";
    EXPECT_EQ(parts_on_disk(download, scratch()), 0U);
}

TEST_F(DownloadTaskNet, AFileThatChangedOnTheServerIsDownloadedAgainWhole)
{
    auto const old_data = random_bytes(2 * MiB, 1);
    // Another seed and another size: the resumed ranges report a total of 3145733 instead of
    // 2097152, which reveals the change.
    auto const new_data = random_bytes(3 * MiB + 5, 2);
    server_.serve("/f.bin", Resource::bytes(old_data).slow(256 * 1024));
    auto const download = add_download("/f.bin");
    stop_after(task_for(download, 4), 128 * 1024, false);
    server_.serve("/f.bin", Resource::bytes(new_data));

    auto running = start(task_for(stored(download.id), 4));

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == new_data);
    auto const saved = stored(download.id);
    EXPECT_EQ(saved.size, new_data.size());
    // The restart plans the new file from scratch and splits it into four again.
    EXPECT_EQ(saved.segments.size(), 4U);
}

TEST_F(DownloadTaskNet, ASecondChangeInOneRunFailsTheDownload)
{
    // HEAD and the first segment see one file; every later range is answered from a longer one.
    auto const data = random_bytes(2 * MiB);
    auto const longer = random_bytes(2 * MiB + 100);
    server_.serve("/f.bin", Resource::bytes(data));
    server_.on_request("/f.bin", [&](RecordedRequest const& request, std::size_t) -> std::optional<Resource> {
        auto const range = request.header("Range").value_or("");
        // HEAD and the range from byte 0 fall through to the 2097152-byte file. The second
        // segment's range gets an answer that reports 2097252, so the mismatch returns on every
        // attempt.
        if (request.method == "GET" && !range.starts_with("bytes=0-")) {
            return Resource::bytes(longer);
        }
        return std::nullopt;
    });
    auto const download = add_download("/f.bin");

    auto running = start(task_for(download, 2));

    auto const result = finish(running);
    ASSERT_FALSE(result);
    // The first mismatch makes the task start over and the second ends it, so a file that keeps
    // changing cannot cause an endless loop.
    auto const text = fmt::format("Server error: 206 - The file changed on the server during the download (the file is "
                                  "now {} bytes instead of {})",
                                  longer.size(), data.size());
    EXPECT_EQ(types::to_string(result.error()), text);
    EXPECT_EQ(stored(download.id).error, text);
    auto const requests = server_.requests_for("/f.bin");
    EXPECT_EQ(requests.front().method, "HEAD");
    auto const heads =
        std::count_if(requests.begin(), requests.end(), [](RecordedRequest const& r) { return r.method == "HEAD"; });
    EXPECT_EQ(heads, 2) << "one probe, then one more after starting over";
}

TEST_F(DownloadTaskNet, ShortBodiesAndStallsFailAOneSegmentDownload)
{
    // Each row breaks the body in a different way. An empty `stall_limit` makes the client without
    // a special limit, and only the beginning of the error is compared, because the rest may vary.
    struct Case
    {
        char const* name;
        Resource resource;
        std::optional<std::chrono::milliseconds> stall_limit;
        char const* error_start;
    };
    // Every cut comes after 50,000 of 200,000 bytes, hence the 150,000 missing in two of the
    // messages.
    auto const data = random_bytes(200'000);
    Case const cases[] = {
        {"connection closed mid-body", Resource::bytes(data).close_after(50'000), std::nullopt,
         "Network error: transfer closed with 150000 bytes remaining"},
        {"server stalls", Resource::bytes(data).stall_after(50'000), 300ms, "Network error: Operation timed out"},
        {"body without length ends short of the size HEAD gave", Resource::bytes(data.substr(0, 50'000)).chunked(),
         std::nullopt, "Network error: the body of segment 0 ended 150000 bytes early"},
        {"a header line over libcurl's limit", Resource::bytes(data).long_header(200 * 1024), std::nullopt,
         "Network error: Response header too large"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server_.serve("/f.bin", c.resource);
        server_.on_request("/f.bin", [&data](RecordedRequest const& request, std::size_t) -> std::optional<Resource> {
            // HEAD describes the full file without ranges in every row. That forces a single
            // segment although four are requested, and gives the task a size by which to notice
            // that a chunked body ended early.
            return request.method == "HEAD" ? std::optional{Resource::bytes(data).without_ranges()} : std::nullopt;
        });
        auto const download = add_download("/f.bin");
        auto parts = parts_for(download, 4);
        parts.client = make_client(c.stall_limit);
        parts.max_retries = 5; // no retries for a single segment, whatever this says

        auto running = start(engine::DownloadTask{std::move(parts)});

        auto const result = finish(running);
        ASSERT_FALSE(result);
        EXPECT_TRUE(types::to_string(result.error()).starts_with(c.error_start)) << types::to_string(result.error());
        auto const saved = stored(download.id);
        EXPECT_EQ(saved.status, DownloadStatus::Failed);
        EXPECT_FALSE(std::filesystem::exists(target_path(download)));
    }
}

TEST_F(DownloadTaskNet, AWriteFailureDuringTheMergeKeepsEveryPart)
{
    auto const data = random_bytes(4 * MiB);
    server_.serve("/f.bin", Resource::bytes(data));
    auto const download = add_download("/f.bin");

    // The limit lasts only as long as this lambda, so the retry further down runs without it. The
    // merged file needs 4 MiB and exceeds the 3 MiB allowed.
    auto result = [&] {
        // Each 1 MiB part fits under the limit; the merged file does not.
        auto const limit = FileSizeLimit{3 * MiB};
        auto running = start(task_for(download, 4));
        return finish(running);
    }();

    ASSERT_FALSE(result);
    EXPECT_EQ(types::to_string(result.error()), "IO error: File too large");
    auto const failed = stored(download.id);
    EXPECT_EQ(failed.status, DownloadStatus::Failed);
    EXPECT_EQ(failed.error, "IO error: File too large");
    EXPECT_EQ(parts_on_disk(download, scratch()), 4U);
    // The failed merge must not leave a partial file under the final name.
    EXPECT_FALSE(std::filesystem::exists(target_path(download)));

    server_.reset_records();
    auto retry = start(task_for(failed, 4));

    ASSERT_TRUE(finish(retry));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    // The count includes HEAD, so a download whose parts are complete goes to the merge without
    // contacting the server.
    EXPECT_EQ(server_.request_count("/f.bin"), 0U) << "the kept parts are merged without fetching anything";
    EXPECT_EQ(parts_on_disk(download, scratch()), 0U);
}

// The parts and the merged file share the sandbox's disk: a download needs the bytes its parts still lack and then
// the whole file again, which the merge writes beside them.
TEST_F(DownloadTaskNet, ADiskWithoutRoomFailsTheDownloadBeforeItsTransferAndAResumeCountsOnlyWhatIsMissing)
{
    auto const data = random_bytes(2 * MiB);
    server_.serve("/f.bin", Resource::bytes(data).slow(256 * 1024));
    auto const download = add_download("/f.bin");
    // Replaces the real disk query with a fixed answer for any path, so the result does not depend
    // on the machine.
    auto const three_mib_free = [](std::filesystem::path const&) { return std::optional<std::uint64_t>{3 * MiB}; };

    auto fresh = parts_for(download, 4);
    fresh.free_space = three_mib_free;
    auto running = start(engine::DownloadTask{std::move(fresh)});

    auto const result = finish(running);
    // 2 MiB for the parts and 2 MiB for the merged file make 4194304 bytes, more than the 3145728
    // free.
    auto const text = std::string{"IO error: Not enough space: 4194304 bytes needed, 3145728 bytes free"};
    ASSERT_FALSE(result);
    EXPECT_EQ(types::to_string(result.error()), text);
    auto const refused = stored(download.id);
    EXPECT_EQ(refused.status, DownloadStatus::Failed);
    EXPECT_EQ(refused.error, text);
    EXPECT_EQ(statuses(take_events()).back(), DownloadStatus::Failed);
    // ranges_asked looks at GET only, so the HEAD that supplied the size is allowed.
    EXPECT_TRUE(ranges_asked("/f.bin").empty()) << "nothing of the body is fetched";
    EXPECT_EQ(parts_on_disk(download, scratch()), 0U);

    // This run uses the real disk query. Stopping at 1 MiB + 64 KiB leaves at most 983040 bytes
    // missing; with 2097152 for the merge that is 3080192, just under the 3145728 free.
    stop_after(task_for(refused, 4), MiB + 64 * 1024, false);
    auto const paused = stored(download.id);
    ASSERT_GE(paused.downloaded, MiB);
    server_.serve("/f.bin", Resource::bytes(data));
    auto resumed = parts_for(paused, 4);
    resumed.free_space = three_mib_free;
    running = start(engine::DownloadTask{std::move(resumed)});

    ASSERT_TRUE(finish(running)) << "less than 1 MiB missing and 2 MiB for the merge fit in 3 MiB";
    EXPECT_TRUE(read_file(target_path(download)) == data);
}

TEST_F(DownloadTaskNet, TheNextRunRemovesWhatAKilledMergeLeftAndNothingElse)
{
    // With `parts_kept` the next run can merge and succeed; without the parts it fails early, yet
    // it has to clean up just the same. `left_in_folder` lists what may remain in the destination.
    struct Case
    {
        char const* name;
        bool parts_kept;
        std::set<std::string> left_in_folder;
    };
    // The look-alike is a file of the user's (or of another download) that only shares the target's name.
    Case const cases[] = {
        {"a resume merges again", true, {"f.bin", ".f.bin.0123abcd.tmp"}},
        {"a retry that fails before any merge", false, {".f.bin.0123abcd.tmp"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const data = random_bytes(2 * MiB);
        server_.serve("/f.bin", Resource::bytes(data));
        auto download = add_download("/f.bin");
        // Each case gets its own destination folder, so names_in sees only the files of that case.
        download.destination = destination() / (c.parts_kept ? "resumed" : "retried");
        download.size = data.size();
        download.status = DownloadStatus::Paused;
        // The record is written by hand as a pause after both segments finished, which lets the
        // merge start without any transfer.
        download.segments = {{0, 0, MiB - 1, MiB, true}, {1, MiB, 2 * MiB - 1, MiB, true}};
        run(storage::save_download(persistence_, download)).value();
        write_file(part_path(download, 0), data.substr(0, MiB));
        write_file(part_path(download, 1), data.substr(MiB));
        auto const final_path = download.destination / download.filename;
        kill_during_merge(download, final_path);
        // Checked before the look-alike is added, so the one entry is certain to come from the
        // killed merge.
        ASSERT_EQ(names_in(download.destination).size(), 1U) << "the killed merge left its hidden file";
        write_file(download.destination / ".f.bin.0123abcd.tmp", "the user's own");
        // With the parts gone and the server answering 404, this run fails before it reaches a
        // merge.
        if (!c.parts_kept) {
            std::filesystem::remove_all(scratch());
            server_.serve("/f.bin", Resource::status(404));
        }

        auto running = start(task_for(download, 2));

        EXPECT_EQ(static_cast<bool>(finish(running)), c.parts_kept);
        EXPECT_EQ(names_in(download.destination), c.left_in_folder);
        if (c.parts_kept) {
            EXPECT_TRUE(read_file(final_path) == data);
        }
    }
}

TEST_F(DownloadTaskNet, AResumeFitsTheRecordedSegmentsToTheirParts)
{
    auto const data = random_bytes(4 * MiB);
    server_.serve("/f.bin", Resource::bytes(data));
    auto download = add_download("/f.bin");
    download.size = data.size();
    download.status = DownloadStatus::Paused;
    // The part files written below contradict three of the four rows, to show that the files on
    // disk decide and not the stored counts.
    download.segments = {
        {0, 0, MiB - 1, MiB, true},            // complete, part in place
        {1, MiB, 2 * MiB - 1, 0, false},       // its part runs past its end
        {2, 2 * MiB, 3 * MiB - 1, MiB, true},  // complete, but its part was deleted
        {3, 3 * MiB, 4 * MiB - 1, 500, false}, // its row counts bytes its empty part lost
    };
    run(storage::save_download(persistence_, download)).value();
    write_file(part_path(download, 0), data.substr(0, MiB));
    // The seven extra bytes must be cut off. The MiB before them completes the segment, so it is
    // not requested although its row says 0.
    write_file(part_path(download, 1), data.substr(MiB, MiB) + "garbage");
    write_file(part_path(download, 3), "");

    auto running = start(task_for(download, 4));

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    auto asked = ranges_asked("/f.bin");
    std::sort(asked.begin(), asked.end());
    // Only segments 2 and 3 are fetched, both from their start. The 500 bytes in segment 3's row
    // are ignored because its part is empty; trusting them would leave a gap in the file.
    EXPECT_EQ(asked, (std::vector<std::string>{fmt::format("bytes={}-{}", 2 * MiB, 3 * MiB - 1),
                                               fmt::format("bytes={}-{}", 3 * MiB, 4 * MiB - 1)}));
}

TEST_F(DownloadTaskNet, ASegmentCountOf100Gives64Segments)
{
    auto const data = random_bytes(2 * MiB);
    server_.serve("/f.bin", Resource::bytes(data));
    auto const download = add_download("/f.bin");

    auto running = start(task_for(download, 100));

    ASSERT_TRUE(finish(running));
    EXPECT_TRUE(read_file(target_path(download)) == data);
    // The count is capped at 64, which gives segments of 32768 bytes for 2 MiB.
    EXPECT_EQ(stored(download.id).segments.size(), 64U);
    EXPECT_EQ(ranges_asked("/f.bin").size(), 64U);
}

TEST_F(DownloadTaskNet, AFlagSetBeforeTheStartIsRecordedAndNothingElseHappens)
{
    for (auto const cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "pause");
        server_.serve("/f.bin", Resource::bytes("data"));
        auto const download = add_download("/f.bin");
        // The task is built first and the flag set on its control before the start, so the flag is
        // already there when the task first looks.
        auto task = task_for(download, 4);
        (cancel ? control_->cancel_flag : control_->pause_flag).store(true);

        auto running = start(std::move(task));

        ASSERT_TRUE(finish(running));
        auto const status = cancel ? DownloadStatus::Cancelled : DownloadStatus::Paused;
        EXPECT_EQ(stored(download.id).status, status);
        auto const events = take_events();
        // One event means that Downloading was never announced; the status goes straight to the
        // requested one.
        ASSERT_EQ(events.size(), 1U);
        EXPECT_EQ(std::get<event::DownloadStatusChanged>(events[0]).status, status);
        EXPECT_FALSE(std::filesystem::exists(scratch()));
        EXPECT_EQ(server_.request_count("/f.bin"), 0U);
    }
}

} // namespace
} // namespace corvantile::test
