// Streaming downloads from link to file, against streams that ffmpeg makes and the test server serves.

#include "tests/core/streaming_fixture.hpp"
#include "tests/media/ffmpeg_streams.hpp"
#include "tests/support/wait_for.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvantile::test {

namespace {

namespace fs = std::filesystem;
using types::DownloadStatus;

// Keeps the statuses in the order of the events, repeats included, so comparing the result with an
// exact list also catches a status announced twice or out of turn.
std::vector<DownloadStatus> announced_statuses(std::vector<types::CoreEvent> const& events)
{
    auto found = std::vector<DownloadStatus>{};
    for (auto const& event : events) {
        if (auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&event)) {
            found.push_back(changed->status);
        }
    }
    return found;
}

// Fixture for the tests that need ffmpeg. Its download() covers a whole run, so a test that uses
// it sees the end state; what happened on the way is read afterwards from the events and the
// server's request counts.
class StreamingDownloadNet : public StreamingFixture
{
protected:
    // Skipping here keeps the test body from running at all, so a machine without ffmpeg reports
    // these tests as skipped rather than failed.
    void SetUp() override
    {
        if (!ffmpeg_available()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
    }

    // Starts the download of `path` and waits for its job to end; gives the stored record.
    types::Download download(std::string const& path)
    {
        auto const started = start(path);
        // The record is read only once the job has ended; read earlier, it could still show a
        // download in progress.
        wait_for_job_end(started.id);
        return stored(started.id);
    }
};

TEST_F(StreamingDownloadNet, AnHlsStreamBecomesAnMp4OfThePlaylistsDuration)
{
    serve_folder(hls_stream_folder(), "/show");
    auto const done = download("/show/master.m3u8");

    // An assertion, because the checks below mean nothing without a finished file; the stored
    // error is printed to explain the failure.
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    // The expected name follows the folder in the link, not the playlist's own name:
    // /show/master.m3u8 gives show.mp4.
    EXPECT_EQ(done.filename, "show.mp4");
    EXPECT_EQ(done.destination, destination());
    EXPECT_TRUE(fs::exists(destination() / "show.mp4"));
    EXPECT_FALSE(fs::exists(destination() / "show.ts")) << "the transport stream goes after a remux";
    EXPECT_FALSE(fs::exists(segment_dir(done.id)));
    EXPECT_GT(done.size.value_or(0), 0U);
    // The check above rules out a missing or zero size, so this cannot pass as 0 equal to 0.
    EXPECT_EQ(done.downloaded, done.size.value_or(0));
    EXPECT_TRUE(done.completed_at.has_value());

    // The expected length comes from the playlist of the variant that is fetched, and the probe
    // may differ from it by a tenth of a second.
    auto const expected = playlist_seconds(hls_stream_folder() / "stream_0" / "index.m3u8");
    EXPECT_NEAR(probed_seconds(destination() / "show.mp4", sandbox_ / "probe.log"), expected, 0.1);

    auto const events = events_of(done.id);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<types::event::DownloadAdded>(events.front()));
    EXPECT_EQ(announced_statuses(events), (std::vector{DownloadStatus::Downloading, DownloadStatus::Completed}));
    // The remuxed name and the completion time reach the listeners with the completion, before its status.
    auto const updated = std::find_if(events.begin(), events.end(), [](auto const& event) {
        return std::holds_alternative<types::event::DownloadUpdated>(event);
    });
    ASSERT_NE(updated, events.end()) << "the completed record is announced";
    // Compares the whole record with the stored one, so a field that changed after the
    // announcement would show up here.
    EXPECT_EQ(std::get<types::event::DownloadUpdated>(*updated).download, done);
    // Searching from the update rather than from the beginning is what proves the order: a
    // Completed announced only before it would not be found.
    EXPECT_TRUE(std::any_of(updated, events.end(), [](auto const& event) {
        auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&event);
        return changed != nullptr && changed->status == DownloadStatus::Completed;
    }));
    // Segments of the best variant only, each fetched once.
    EXPECT_EQ(server_.request_count("/show/stream_0/seg_0.ts"), 1U);
    EXPECT_EQ(server_.request_count("/show/stream_1/seg_0.ts"), 0U);
}

TEST_F(StreamingDownloadNet, ADashStreamDownloadsToo)
{
    serve_folder(dash_stream_folder(), "/talk");
    auto const done = download("/talk/manifest.mpd");
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    // The name is taken from the record, so this test does not pin down how a manifest's file is
    // called.
    EXPECT_TRUE(fs::exists(destination() / done.filename)) << done.filename;
    EXPECT_EQ(server_.request_count("/talk/chunk-0-1.m4s"), 1U);
}

TEST_F(StreamingDownloadNet, ASecondDownloadOfTheSameStreamLeavesTheFirstMp4Alone)
{
    serve_folder(hls_stream_folder(), "/show");
    auto const first = download("/show/master.m3u8");
    ASSERT_EQ(first.status, DownloadStatus::Completed);
    // Both the bytes and the write time are noted, because the second download brings the same
    // stream: a rewrite could leave equal bytes, and only the time would give it away.
    auto const first_bytes = read_file(destination() / "show.mp4");
    auto const first_time = fs::last_write_time(destination() / "show.mp4");

    auto const second = download("/show/master.m3u8");
    ASSERT_EQ(second.status, DownloadStatus::Completed);
    EXPECT_EQ(second.filename, "show (1).mp4");
    EXPECT_EQ(read_file(destination() / "show.mp4"), first_bytes);
    EXPECT_EQ(fs::last_write_time(destination() / "show.mp4"), first_time);
}

// A restart of a completed stream writes a new file beside its own earlier MP4 rather than over it.
TEST_F(StreamingDownloadNet, ARestartOfACompletedStreamKeepsItsEarlierFile)
{
    serve_folder(hls_stream_folder(), "/show");
    auto const first = download("/show/master.m3u8");
    ASSERT_EQ(first.filename, "show.mp4");
    auto const first_bytes = read_file(destination() / "show.mp4");

    // Resuming a completed download is the restart. It keeps the same id, so one record moves on
    // from show.mp4 to show (1).mp4 while the earlier file stays on disk.
    resume(first.id);
    wait_for_job_end(first.id);
    auto const again = stored(first.id);
    EXPECT_EQ(again.status, DownloadStatus::Completed);
    EXPECT_EQ(again.filename, "show (1).mp4");
    EXPECT_EQ(read_file(destination() / "show.mp4"), first_bytes);
}

TEST_F(StreamingDownloadNet, StartLaterStoresAQueuedDownloadAndRunsNoJob)
{
    serve_folder(hls_stream_folder(), "/show");
    auto const queued = start("/show/master.m3u8", false);

    EXPECT_EQ(queued.status, DownloadStatus::Queued);
    EXPECT_EQ(stored(queued.id).status, DownloadStatus::Queued);
    // No job is expected, so there is none to wait for and the checks follow the start directly.
    EXPECT_FALSE(job_registered(queued.id));
    EXPECT_EQ(announced_statuses(events_of(queued.id)), std::vector{DownloadStatus::Queued});
    EXPECT_EQ(server_.request_count("/show/stream_0/seg_0.ts"), 0U);
}

// A master whose variant is itself, or two that name each other, lead to no media playlist: the start is refused
// with the reason after two playlists, and nothing is stored or written.
TEST_F(StreamingDownloadNet, AMasterPlaylistAsTheVariantIsRefusedWithItsReason)
{
    // The variant is a relative name and resolves against the master's folder: master.m3u8 under
    // /self leads back to itself, while a.m3u8 and b.m3u8 under /pair lead to each other.
    auto const master_of = [](std::string const& variant) {
        return Resource::bytes("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n" + variant + "\n",
                               "application/vnd.apple.mpegurl");
    };
    server_.serve("/self/master.m3u8", master_of("master.m3u8"));
    server_.serve("/pair/a.m3u8", master_of("b.m3u8"));
    server_.serve("/pair/b.m3u8", master_of("a.m3u8"));

    for (auto const* path : {"/self/master.m3u8", "/pair/a.m3u8"}) {
        SCOPED_TRACE(path);
        auto const started = start(core::MediaStartRequest{.master_url = server_.url(path)});
        ASSERT_FALSE(started);
        EXPECT_EQ(types::to_string(started.error()), "Invalid operation: The HLS variant is itself a master playlist");
    }
    EXPECT_EQ(server_.request_count("/self/master.m3u8"), 3U) << "the list, the variant, its best variant";
    // The pair takes the same three steps spread over two files, so the counts are added up.
    EXPECT_EQ(server_.request_count("/pair/a.m3u8") + server_.request_count("/pair/b.m3u8"), 3U);
    EXPECT_TRUE(run(core().get_downloads()).value().empty());
    // Passes for a folder that is missing as well as for an empty one. The existence test has to
    // come first, since is_empty throws for a path that does not exist.
    EXPECT_FALSE(fs::exists(destination()) && !fs::is_empty(destination()));
}

// ffmpeg finds nothing to remux in segments that are text; the joined text is not the finished file either.
TEST_F(StreamingDownloadNet, SegmentsThatAreTextFailTheDownloadWithItsReason)
{
    server_.serve("/page/s0.ts", Resource::bytes("<html><body>Sign in to watch</body></html>\n", "text/html"));
    // This body is text as well, but it is labelled video/mp2t, so its label does not give it
    // away.
    server_.serve("/page/s1.ts", Resource::bytes("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nindex.m3u8\n", "video/mp2t"));
    serve_playlist_of("/page/index.m3u8", {server_.url("/page/s0.ts"), server_.url("/page/s1.ts")});

    auto const started = start("/page/index.m3u8");
    wait_for_job_end(started.id);

    auto const failed = stored(started.id);
    EXPECT_EQ(failed.status, DownloadStatus::Failed);
    EXPECT_EQ(failed.error, std::optional<std::string>{"Invalid operation: The stream's segments are not media"});
    EXPECT_EQ(announced_statuses(events_of(started.id)),
              (std::vector{DownloadStatus::Downloading, DownloadStatus::Failed}));
    // Neither the joined stream nor a remuxed file may appear under the finished name.
    EXPECT_FALSE(fs::exists(destination() / "page.ts"));
    EXPECT_FALSE(fs::exists(destination() / "page.mp4"));
    EXPECT_TRUE(fs::exists(segment_dir(started.id))) << "the segments stay, as after any failure";
}

// Adds nothing to its base; TEST_F takes the suite name from the fixture class, so this gives the
// tests below a suite name of their own.
class StreamingWithoutConverterNet : public StreamingWithoutConverter
{};

TEST_F(StreamingWithoutConverterNet, TheTransportStreamIsKeptAndTheDownloadCompletes)
{
    auto const bodies = serve_playlist("/clip", 3, 50'000);
    auto const started = start("/clip/index.m3u8");
    wait_for_job_end(started.id);

    auto const done = stored(started.id);
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    EXPECT_EQ(done.filename, "clip.ts");
    // Without a converter the result is the plain joining of the segments in playlist order, with
    // nothing added: three times 50'000 bytes make the 150'000 checked below.
    EXPECT_EQ(read_file(destination() / "clip.ts"), bodies[0] + bodies[1] + bodies[2]);
    EXPECT_EQ(done.size, std::optional<std::uint64_t>{150'000});
    EXPECT_FALSE(fs::exists(destination() / "clip.mp4"));
}

// Without a converter the joined stream would be the finished file: text is not kept as one either.
TEST_F(StreamingWithoutConverterNet, SegmentsThatAreTextFailTheDownloadToo)
{
    server_.serve("/page/s0.ts", Resource::bytes("Not found\n", "text/plain"));
    serve_playlist_of("/page/index.m3u8", {server_.url("/page/s0.ts")});

    auto const started = start("/page/index.m3u8");
    wait_for_job_end(started.id);

    auto const failed = stored(started.id);
    EXPECT_EQ(failed.status, DownloadStatus::Failed);
    // The reason is the same as with a converter, so finding text must not depend on a remux
    // having been tried.
    EXPECT_EQ(failed.error, std::optional<std::string>{"Invalid operation: The stream's segments are not media"});
    EXPECT_FALSE(fs::exists(destination() / "page.ts"));
}

// Open, move and delete act on the record's destination, so a restart must write there.
TEST_F(StreamingWithoutConverterNet, ARestartWritesIntoItsRecordsFolderAfterTheDefaultFolderChanged)
{
    auto const bodies = serve_playlist("/clip", 2, 10'000);
    // The download has to be stored before the default folder changes. Stored afterwards, it could
    // already carry the new folder, and the test would no longer tell the record's folder from the
    // current default.
    auto const queued = start("/clip/index.m3u8", false);
    auto const elsewhere = sandbox_ / "elsewhere";
    auto settings = run(core().get_settings());
    settings.default_download_path = elsewhere;
    // Taking the value makes a refused settings update fail the test here, instead of letting it
    // go on with the old default folder.
    run(core().update_settings(settings)).value();

    resume(queued.id);
    wait_for_job_end(queued.id);
    auto const done = stored(queued.id);
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    EXPECT_EQ(done.destination, destination());
    EXPECT_EQ(read_file(destination() / done.filename), bodies[0] + bodies[1]);
    // The name comes from the record, so the same file is looked for in both folders.
    EXPECT_FALSE(fs::exists(elsewhere / done.filename));
}

TEST_F(StreamingWithoutConverterNet, ASegmentThatKeepsFailingFailsTheDownloadAfterThreeTries)
{
    serve_playlist("/clip", 4, 10'000);
    // Takes the place of the good segment that serve_playlist has just set up, so it must come
    // after that call.
    server_.serve("/clip/s1.ts", Resource::status(500));
    auto const started = start("/clip/index.m3u8");
    wait_for_job_end(started.id);

    auto const failed = stored(started.id);
    EXPECT_EQ(failed.status, DownloadStatus::Failed);
    // File names count from 0 and messages from 1, so s1.ts is segment 2 of 4.
    EXPECT_EQ(failed.error, std::optional<std::string>{"Unknown error: HTTP 500 for segment 2/4"});
    EXPECT_EQ(server_.request_count("/clip/s1.ts"), 3U);
    // The wait doubles from 500 ms to 1 s. The third failure is the last, so it has no retry line,
    // and the server sees three requests.
    EXPECT_EQ(lines_containing("[HLS] Segment 2/4 attempt 1 failed, retrying in 500ms"), 1U);
    EXPECT_EQ(lines_containing("[HLS] Segment 2/4 attempt 2 failed, retrying in 1s"), 1U);
    EXPECT_TRUE(fs::exists(segment_dir(started.id))) << "the segments stay for a retry";
    EXPECT_EQ(statuses(started.id), (std::vector{DownloadStatus::Downloading, DownloadStatus::Failed}));
}

// The job tells a stop by its flag: a failure that happens to say "paused" is a failure.
TEST_F(StreamingWithoutConverterNet, AFailureWhoseTextSaysPausedIsRecordedAsFailed)
{
    serve_playlist("/clip", 2, 10'000);
    // The redirect leads to a scheme that cannot be fetched, and its address brings the word into
    // the error text.
    server_.serve("/clip/s1.ts", Resource::redirect("paused://nowhere/s1.ts"));
    auto const started = start("/clip/index.m3u8");
    wait_for_job_end(started.id);

    auto const failed = stored(started.id);
    EXPECT_EQ(failed.status, DownloadStatus::Failed);
    // Guards the premise of the test: if the error text lost the word, the status check above
    // would still pass but prove nothing about it.
    EXPECT_NE(failed.error.value_or("").find("paused"), std::string::npos) << failed.error.value_or("");
    EXPECT_EQ(statuses(started.id), (std::vector{DownloadStatus::Downloading, DownloadStatus::Failed}));
}

TEST_F(StreamingWithoutConverterNet, NoMoreThanEightSegmentsAreFetchedAtOnce)
{
    // Twice the limit, so that a second batch has to wait for the first.
    auto constexpr Segments = 16;
    serve_playlist("/many", Segments, 64'000);
    // Replaces the quick segments that serve_playlist set up with slow ones under the same paths.
    // The seed differs for each index, so the bodies differ too.
    for (auto index = 0; index < Segments; ++index) {
        auto const path = fmt::format("/many/s{}.ts", index);
        // About a second per segment, so that the first eight are still running when the next would start.
        server_.serve(
            path,
            Resource::bytes(random_bytes(64'000, static_cast<std::uint32_t>(index + 1)), "video/mp2t").slow(64'000));
    }
    auto const started = start("/many/index.m3u8");
    // Counts by the .ts ending, which leaves out the request for the playlist itself.
    auto const segment_requests = [this] {
        auto const requests = server_.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](RecordedRequest const& request) { return request.path().ends_with(".ts"); });
    };
    // Waits for at least eight rather than exactly eight, so that a burst past the limit still
    // ends the wait and is then caught by the exact check below.
    ASSERT_TRUE(wait_for([&] { return segment_requests() >= 8; }, std::chrono::seconds(5)));
    // Gives a ninth request time to show itself, yet stays well under the second that a segment
    // takes. A longer sleep would let the first segments finish and the next ones start, and the
    // count would rise for a good reason.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(segment_requests(), 8);

    wait_for_job_end(started.id);
    EXPECT_EQ(stored(started.id).status, DownloadStatus::Completed);
    // Sixteen requests for sixteen segments: the waiting ones were all fetched in the end, and
    // none was fetched twice.
    EXPECT_EQ(segment_requests(), Segments);
}

TEST_F(StreamingWithoutConverterNet, TheCookieGoesOnlyToHostsOfTheLinksSite)
{
    auto const body = random_bytes(1000, 7);
    server_.serve("/site/a.ts", Resource::bytes(body));
    server_.serve("/site/b.ts", Resource::bytes(body));
    // Both segments come from the same test server, but the second is addressed through another
    // host name, which is what makes it foreign to the link's site.
    serve_playlist_of("/site/index.m3u8", {server_.url("/site/a.ts"), server_.localhost_url("/site/b.ts")});

    auto request = core::MediaStartRequest{.master_url = server_.url("/site/index.m3u8")};
    request.cookies = "session=42";
    request.referrer = "https://example.com/page";
    // Taking the value ends the test here if the start is refused.
    auto const started = start(std::move(request)).value();
    wait_for_job_end(started.id);
    ASSERT_EQ(stored(started.id).status, DownloadStatus::Completed);

    EXPECT_EQ(server_.last_request("/site/index.m3u8")->header("Cookie"), std::optional<std::string>{"session=42"});
    auto const same_site = server_.last_request("/site/a.ts");
    EXPECT_EQ(same_site->header("Cookie"), std::optional<std::string>{"session=42"});
    EXPECT_EQ(same_site->header("Referer"), std::optional<std::string>{"https://example.com/page"});
    auto const foreign = server_.last_request("/site/b.ts");
    // std::nullopt means that the header was not sent at all, which is stricter than an empty
    // cookie.
    EXPECT_EQ(foreign->header("Cookie"), std::nullopt);
    // The referrer still goes to the foreign host; only the cookie is held back.
    EXPECT_EQ(foreign->header("Referer"), std::optional<std::string>{"https://example.com/page"});
}

} // namespace

} // namespace corvantile::test
