// Pausing, cancelling and resuming streaming downloads while their jobs run.

#include "core/media/segment_folder.hpp"

#include "core/core_parts.hpp"
#include "tests/core/streaming_fixture.hpp"
#include "tests/media/ffmpeg_streams.hpp"
#include "tests/support/wait_for.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace corvantile::test {

namespace {

namespace fs = std::filesystem;
using types::DownloadStatus;

// The names of the regular files in `folder` (a hidden segment folder is not one), sorted.
std::vector<std::string> files_in(fs::path const& folder)
{
    // Directory iteration has no defined order, so the names are sorted to let tests compare the
    // whole list. The iteration does not descend, so files inside subfolders are not listed.
    auto names = std::vector<std::string>{};
    for (auto const& entry : fs::directory_iterator{folder}) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::ranges::sort(names);
    return names;
}

// Four segments of which the last two never come until the test serves them again.
class StreamingStopNet : public StreamingWithoutConverter
{
protected:
    static auto constexpr SegmentBytes = std::size_t{20'000};

    void SetUp() override
    {
        // All four segments are first served normally, then the last two are replaced under the
        // same paths. The playlist stays valid and bodies_ still holds the full content of each
        // segment.
        bodies_ = serve_playlist("/clip", 4, SegmentBytes);
        for (auto const index : {2, 3}) {
            server_.serve(path_of(index), Resource::bytes(bodies_[index]).stall_after(0));
        }
    }

    static std::string path_of(int index) { return "/clip/s" + std::to_string(index) + ".ts"; }

    void serve_the_rest()
    {
        // The paths and bodies are those of SetUp, only without the stall, so a resumed download
        // must come out equal to all_bodies().
        for (auto const index : {2, 3}) {
            server_.serve(path_of(index), Resource::bytes(bodies_[index]));
        }
    }

    // Starts the download and waits until the first two segments are complete and the others are asked for.
    types::Download start_and_stall()
    {
        auto started = start("/clip/index.m3u8");
        auto const folder = segment_dir(started.id);
        // A request for the last segment does not prove that the first two are already on disk, so
        // all three conditions are checked together. This is an EXPECT because a fatal assertion
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(wait_for(
            [&] {
                return fs::exists(folder / media::SegmentFolder::segment_name(1)) &&
                       fs::exists(folder / media::SegmentFolder::segment_name(0)) &&
                       server_.request_count(path_of(3)) == 1;
            },
            std::chrono::seconds(10)));
        return started;
    }

    std::string all_bodies() const { return bodies_[0] + bodies_[1] + bodies_[2] + bodies_[3]; }

    std::vector<std::string> bodies_;
};

// Each pass stalls a new download of the same playlist, stops it with the pause or the cancel, and
// checks that this status is the last thing stored and announced.
TEST_F(StreamingStopNet, AStopWhileEverySegmentIsHandedOutIsTheLastWord)
{
    for (auto const status : {DownloadStatus::Paused, DownloadStatus::Cancelled}) {
        SCOPED_TRACE(types::enum_name(status));
        // start_and_stall() waits for exactly one request for the last segment. Without the reset,
        // the second pass would count two and run into its timeout.
        server_.reset_records();
        auto const started = start_and_stall();
        run(status == DownloadStatus::Paused ? core().pause_download(started.id) : core().cancel_download(started.id))
            .value();
        wait_for_job_end(started.id);
        // The job has already ended here; the pause gives an event that was still on its way time
        // to arrive and fail the check of the last event.
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // room for anything sent late

        EXPECT_EQ(stored(started.id).status, status);
        auto const events = events_of(started.id);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (types::CoreEvent{types::event::DownloadStatusChanged{started.id, status, {}}}))
            << "nothing is sent after the stop";
        EXPECT_FALSE(fs::exists(destination() / started.filename));
        EXPECT_TRUE(fs::exists(segment_dir(started.id) / media::SegmentFolder::segment_name(1)))
            << "the segment folder is kept for a resume";
        fs::remove_all(segment_dir(started.id));
    }
}

// The kept segment folder is damaged in three ways between the pause and the resume. The request
// counts then tell which segments were taken from disk and which were fetched again.
TEST_F(StreamingStopNet, AResumeFetchesOnlyWhatIsMissingAndRefetchesWhatCannotBeTrusted)
{
    auto const started = start_and_stall();
    run(core().pause_download(started.id)).value();
    wait_for_job_end(started.id);

    // A truncated segment, a stale part file and a complete name the ledger does not know.
    auto const folder = segment_dir(started.id);
    // Cutting the segment from 20,000 to 10,000 bytes leaves it under its complete name, so the
    // name alone must not be enough for the resume to accept it.
    fs::resize_file(folder / media::SegmentFolder::segment_name(0), SegmentBytes / 2);
    std::ofstream{folder / (media::SegmentFolder::segment_name(2) + ".part")} << "stale";
    std::ofstream{folder / media::SegmentFolder::segment_name(3)} << "not from the ledger";
    // This has to come before the resume, or the new requests for the last two segments would
    // stall like the first ones.
    serve_the_rest();

    resume(started.id);
    wait_for_job_end(started.id);
    auto const done = stored(started.id);
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    // Equality with the served bodies shows that neither the truncated segment nor the two planted
    // texts reached the finished file.
    EXPECT_EQ(read_file(destination() / done.filename), all_bodies());
    // Segment 0 is fetched again because it was cut short, and segment 1 is kept. Segments 2 and 3
    // each count the stalled request of the first run and the full one of the second.
    EXPECT_EQ(server_.request_count(path_of(0)), 2U);
    EXPECT_EQ(server_.request_count(path_of(1)), 1U);
    EXPECT_EQ(server_.request_count(path_of(2)), 2U);
    EXPECT_EQ(server_.request_count(path_of(3)), 2U);
}

// Both ways to start an existing download, the resume and a media start with its id, are tried on
// a running job. Neither may change the record, send an event or cause a request.
TEST_F(StreamingStopNet, AStartWhileTheJobRunsAnswersTheRecordAndDoesNothing)
{
    auto const started = start_and_stall();
    // These snapshots are stable because the job is stuck: the first two segments are complete and
    // the other two send nothing.
    auto const before = stored(started.id);
    auto const events_before = events().size();
    auto const requests_before = server_.requests().size();

    resume(started.id);
    auto request = core::MediaStartRequest{.master_url = started.url};
    // The id makes this a start of the download that is already running instead of a new one for
    // the same URL.
    request.existing_id = started.id;
    auto const again = start(std::move(request));

    ASSERT_TRUE(again);
    EXPECT_EQ(*again, before);
    EXPECT_EQ(stored(started.id), before);
    EXPECT_EQ(events().size(), events_before);
    EXPECT_EQ(server_.requests().size(), requests_before) << "nothing is fetched again";
}

// A pause that meets the job's end either comes first, and the resume joins the kept segments again, or comes too
// late to stop anything: the stream is never fetched twice.
TEST_F(StreamingStopNet, APauseAtTheJobsEndNeverMakesItFetchTheStreamTwice)
{
    serve_the_rest();
    auto const started = start("/clip/index.m3u8");
    // While the test holds the registry, the job cannot record its end.
    auto held = run(core::CoreParts::of(core()).streaming_jobs->hold());
    ASSERT_TRUE(wait_for([&] { return fs::exists(destination() / "clip.ts"); }, std::chrono::seconds(10)));
    // The result is ignored on purpose. The wait gives the job up to half a second to get as far
    // as it can while the registry is held, and whether the folder is already gone by then does
    // not matter.
    static_cast<void>(wait_for([&] { return !fs::exists(segment_dir(started.id)); }, std::chrono::milliseconds(500)));
    // The pause is spawned, not run to its end here: waiting for a pause that needs the held
    // registry would keep the test from ever reaching unlock().
    auto pause = boost::asio::co_spawn(io_, core().pause_download(started.id), boost::asio::use_future);
    held.unlock();
    pause.get().value();
    wait_for_job_end(started.id);
    // Both outcomes are allowed. If the pause won, the resume has to finish the download from the
    // kept segments; otherwise the download is already complete.
    if (stored(started.id).status == DownloadStatus::Paused) {
        resume(started.id);
        wait_for_job_end(started.id);
    }

    auto const done = stored(started.id);
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    // Comparing the whole list also rules out a second copy, such as "clip (1).ts", left by
    // joining twice.
    EXPECT_EQ(files_in(destination()), std::vector<std::string>{"clip.ts"});
    EXPECT_EQ(read_file(destination() / "clip.ts"), all_bodies());
    // One request for each segment must hold on either path, including the one that went through a
    // resume.
    for (auto index = 0; index < 4; ++index) {
        EXPECT_EQ(server_.request_count(path_of(index)), 1U) << "segment " << index;
    }
    EXPECT_FALSE(fs::exists(segment_dir(started.id)));
}

// A file made under the finished file's name while the job runs is the user's: the stream takes the next free
// name.
TEST_F(StreamingStopNet, AFileMadeUnderTheFinishedNameMeanwhileIsKept)
{
    server_.serve(path_of(2), Resource::bytes(bodies_[2]));
    // The late headers keep the job running for about three seconds after it asks for the last
    // segment. The user's file has to be written within that time, before the stream takes its
    // final name.
    server_.serve(path_of(3), Resource::bytes(bodies_[3]).delay_headers(std::chrono::seconds(3)));
    auto const started = start("/clip/index.m3u8");
    ASSERT_TRUE(wait_for([&] { return server_.request_count(path_of(3)) == 1; }, std::chrono::seconds(10)));
    write_file(destination() / "clip.ts", "the user's own");

    wait_for_job_end(started.id);
    auto const done = stored(started.id);
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    // "clip.ts" is taken by the time the stream is finished, so the number goes before the
    // extension.
    EXPECT_EQ(done.filename, "clip (1).ts");
    EXPECT_EQ(read_file(destination() / "clip.ts"), "the user's own");
    EXPECT_EQ(read_file(destination() / "clip (1).ts"), all_bodies());
}

// The variant chosen at the first start is taken again, although the resume names none.
class StreamingVariantNet : public StreamingFixture
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the tests below can rely on
        // a working ffmpeg.
        if (!ffmpeg_available()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        serve_folder(hls_stream_folder(), "/show");
    }
};

TEST_F(StreamingVariantNet, APausedStreamResumesWithItsVariantAndItsSegments)
{
    auto const stalled = "/show/stream_1/seg_3.ts";
    // This replaces one file of the tree that SetUp served. With it stalled the job cannot finish,
    // so the pause is certain to meet a running download.
    server_.serve(stalled, Resource::file(hls_stream_folder() / "stream_1" / "seg_3.ts").stall_after(0));
    auto request = core::MediaStartRequest{.master_url = server_.url("/show/master.m3u8")};
    request.variant_index = 1;
    auto const started = start(std::move(request)).value();
    ASSERT_TRUE(wait_for([&] { return server_.request_count(stalled) == 1; }, std::chrono::seconds(10)));
    // Segments 0 to 2 have to be on disk before the pause. The request for the stalled one may
    // come earlier than their completion, which is why there are two waits.
    auto const complete = [&] {
        for (auto index = 0; index < 3; ++index) {
            if (!fs::exists(segment_dir(started.id) / media::SegmentFolder::segment_name(index))) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(wait_for(complete, std::chrono::seconds(10)));
    run(core().pause_download(started.id)).value();
    wait_for_job_end(started.id);
    EXPECT_TRUE(fs::exists(segment_dir(started.id)));
    // The converter that was reading the first segments is gone, and so is what it wrote.
    EXPECT_EQ(children_named("ffmpeg"), 0U);
    EXPECT_EQ(files_in(destination()), std::vector<std::string>{});

    // The stall is lifted before the resume, which then needs this one segment only.
    server_.serve(stalled, Resource::file(hls_stream_folder() / "stream_1" / "seg_3.ts"));
    resume(started.id);
    wait_for_job_end(started.id);
    auto const done = stored(started.id);
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    // These were complete at the pause, so one request each covers both runs; the stalled segment
    // counts one request per run.
    for (auto const* segment : {"seg_0.ts", "seg_1.ts", "seg_2.ts"}) {
        EXPECT_EQ(server_.request_count(std::string{"/show/stream_1/"} + segment), 1U) << segment;
    }
    EXPECT_EQ(server_.request_count(stalled), 2U);
    EXPECT_EQ(server_.request_count("/show/stream_0/seg_0.ts"), 0U) << "the best variant was never taken";
    EXPECT_EQ(files_in(destination()), std::vector<std::string>{"show.mp4"});
    // The MP4 is a new container, so its bytes cannot be compared with the segments. Its length is
    // compared with that of the playlist instead, within a tenth of a second.
    EXPECT_NEAR(probed_seconds(destination() / "show.mp4", sandbox_ / "probe.log"),
                playlist_seconds(hls_stream_folder() / "stream_1" / "index.m3u8"), 0.1);
}

// A segment that gives up ends the converter that was reading the stream so far, and nothing of it stays.
TEST_F(StreamingVariantNet, AFailedSegmentLeavesNeitherConverterNorMp4)
{
    // The request below names no variant and is expected to take stream_0, so the failing segment
    // is placed there.
    server_.serve("/show/stream_0/seg_3.ts", Resource::status(500));
    auto const started = start(core::MediaStartRequest{.master_url = server_.url("/show/master.m3u8")}).value();
    // The test neither pauses nor cancels; the job has to give up and end on its own.
    wait_for_job_end(started.id);

    EXPECT_EQ(stored(started.id).status, DownloadStatus::Failed);
    EXPECT_EQ(children_named("ffmpeg"), 0U);
    EXPECT_EQ(files_in(destination()), std::vector<std::string>{});
}

// A stand-in converter that copies its input to its output, says so in the file "converted", and then waits
// while the file "hold" exists. The parameter says whether it reads the stream while it arrives; otherwise it
// refuses its live input and converts the joined file afterwards.
class StreamingRemuxStopNet : public StreamingFixture, public ::testing::WithParamInterface<bool>
{
protected:
    static auto constexpr SegmentCount = 4;

    // The search path is set while the core is being built. SetUp creates the folder and the
    // script afterwards, so the core starts before its converter exists. Only sandbox_ may be used
    // in the lambda, since the members of this class are not yet constructed.
    StreamingRemuxStopNet()
        : StreamingFixture(
              [this](core::CoreContext& context) { context.program_search_path = (sandbox_ / "bin").string(); })
    {}

    void SetUp() override
    {
        fs::create_directories(sandbox_ / "bin");
        auto const script = sandbox_ / "bin" / "ffmpeg";
        auto out = std::ofstream{script};
        out << "#!/bin/sh\n";
        // The script reads its input from its third argument. The -p test is true for a named
        // pipe, so this line refuses the live stream but lets an ordinary file through.
        if (!GetParam()) {
            out << "[ -p \"$3\" ] && exit 1\n";
        }
        // The empty loop runs over all arguments and leaves the last one, the output path, in
        // "output". The marker is touched only after cat has succeeded, so a test that sees it
        // knows that the whole input has been copied.
        out << "for output; do :; done\ncat \"$3\" > \"$output\" || exit 1\n"
            << "touch '" << converted_.string() << "'\n"
            << "while [ -e '" << hold_.string() << "' ]; do sleep 0.05; done\n";
        // The close writes out the buffered text. It must come before the script is run, as Linux
        // refuses to execute a file that is still open for writing.
        out.close();
        ::chmod(script.c_str(), 0755);
        // The converter is thus held by default: a test has to remove this file before a download
        // can complete.
        std::ofstream{hold_}.close(); // the script waits while this file exists
        bodies_ = serve_playlist("/clip", SegmentCount, 20'000);
    }

    fs::path converted_ = sandbox_ / "converted";
    fs::path hold_ = sandbox_ / "hold";
    std::vector<std::string> bodies_;
};

// Each TEST_P below runs twice: with false the script converts the joined file, with true it reads
// the stream as it arrives.
INSTANTIATE_TEST_SUITE_P(LiveOrAfterTheJoin, StreamingRemuxStopNet, ::testing::Bool());

TEST_P(StreamingRemuxStopNet, APauseDuringTheRemuxLeavesOnlyTheSegmentsAndTheResumeFetchesNothing)
{
    auto const started = start("/clip/index.m3u8");
    // From here the converter has copied everything but is kept alive by hold_, so the pause falls
    // into the middle of the remux.
    ASSERT_TRUE(wait_for([&] { return fs::exists(converted_); }, std::chrono::seconds(10)));
    EXPECT_EQ(files_in(destination()), std::vector<std::string>{}) << "the converter writes where nobody looks";
    run(core().pause_download(started.id)).value();
    wait_for_job_end(started.id);

    EXPECT_EQ(stored(started.id).status, DownloadStatus::Paused);
    EXPECT_EQ(children_named("ffmpeg"), 0U);
    EXPECT_EQ(files_in(destination()), std::vector<std::string>{}) << "neither the joined stream nor the MP4 stays";
    for (auto index = 0; index < SegmentCount; ++index) {
        EXPECT_TRUE(fs::exists(segment_dir(started.id) / media::SegmentFolder::segment_name(index))) << index;
    }

    // The resume starts the converter again, and with the file still there that one would never
    // end.
    fs::remove(hold_);
    resume(started.id);
    wait_for_job_end(started.id);
    auto const done = stored(started.id);
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    EXPECT_TRUE(done.filename.ends_with(".mp4")) << done.filename;
    EXPECT_EQ(files_in(destination()), std::vector<std::string>{done.filename}) << "the resume takes the same name";
    EXPECT_EQ(read_file(destination() / done.filename), bodies_[0] + bodies_[1] + bodies_[2] + bodies_[3]);
    // The counts cover both runs: the resume worked from the kept segments alone.
    for (auto index = 0; index < SegmentCount; ++index) {
        EXPECT_EQ(server_.request_count("/clip/s" + std::to_string(index) + ".ts"), 1U) << "segment " << index;
    }
    EXPECT_FALSE(fs::exists(segment_dir(started.id)));
}

// A resume right after a pause waits for the stopped job to end and starts anew, whatever the job was doing.
TEST_P(StreamingRemuxStopNet, AResumeRightAfterAPauseAtAnyPhaseEndsWithTheWholeFile)
{
    // One point at which to catch the job: hold puts an obstacle in its way, reached tells that
    // the job has met it, and release clears it for the next job.
    struct Phase
    {
        char const* name;
        std::function<void()> hold;
        std::function<bool()> reached;
        std::function<void()> release;
    };
    auto const index = std::string{"/clip/index.m3u8"};
    auto const last = std::string{"/clip/s3.ts"};
    auto urls = std::vector<std::string>{};
    for (auto segment = 0; segment < SegmentCount; ++segment) {
        urls.push_back(server_.url("/clip/s" + std::to_string(segment) + ".ts"));
    }
    // The first phase holds back the playlist for five minutes, far longer than any wait in this
    // test, the second stalls the last segment, and the third keeps the converter from ending. The
    // lambdas capture by reference, so the strings above must outlive them.
    auto const phases = std::vector<Phase>{
        {"listing", [&] { server_.serve(index, playlist_of(urls).delay_headers(std::chrono::minutes(5))); },
         [&] { return server_.request_count(index) == 1; }, [&] { server_.serve(index, playlist_of(urls)); }},
        {"segments", [&] { server_.serve(last, Resource::bytes(bodies_[3]).stall_after(0)); },
         [&] { return server_.request_count(last) == 1; }, [&] { server_.serve(last, Resource::bytes(bodies_[3])); }},
        {"join", [&] { std::ofstream{hold_}; }, [&] { return fs::exists(converted_); }, [&] { fs::remove(hold_); }},
    };
    for (auto const& phase : phases) {
        SCOPED_TRACE(phase.name);
        // The hold_ file from SetUp would block the converter in the first two phases too, and a
        // marker left by an earlier phase would make the join phase look reached at once.
        fs::remove(hold_);
        fs::remove(converted_);
        // The download is only queued, so that the obstacle is in place before its job runs. The
        // reset follows so that the phase counts only the requests of the resumed job.
        auto const queued = start(index, false);
        server_.reset_records();
        phase.hold();
        // This resume is spawned because it may not answer while the obstacle stands, and the test
        // has to go on to pause it.
        auto first = boost::asio::co_spawn(io_, core().resume_download(queued.id), boost::asio::use_future);
        ASSERT_TRUE(wait_for(phase.reached, std::chrono::seconds(10)));
        run(core().pause_download(queued.id)).value();
        // The release comes after the pause, so the first job cannot slip through to its end, and
        // before the second resume, so the new job finds the way free.
        phase.release();
        resume(queued.id);
        // The overtaken resume must be answered as well; the time limit makes one that never is a
        // failure instead of a hang.
        ASSERT_EQ(first.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        first.get().value();
        wait_for_job_end(queued.id);

        auto const done = stored(queued.id);
        ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
        EXPECT_EQ(read_file(destination() / done.filename), bodies_[0] + bodies_[1] + bodies_[2] + bodies_[3]);
        // Every phase downloads the same playlist, so the file is removed to leave the folder
        // empty for the next one.
        fs::remove(destination() / done.filename);
    }
}

TEST_P(StreamingRemuxStopNet, AFileMadeUnderTheMp4sNameMeanwhileIsKept)
{
    auto const started = start("/clip/index.m3u8");
    ASSERT_TRUE(wait_for([&] { return fs::exists(converted_); }, std::chrono::seconds(10)));
    // The converter is still held, so the user's file is there before the job can give its own
    // output a final name.
    write_file(destination() / "clip.mp4", "the user's own");
    fs::remove(hold_);

    wait_for_job_end(started.id);
    auto const done = stored(started.id);
    ASSERT_EQ(done.status, DownloadStatus::Completed) << done.error.value_or("");
    EXPECT_EQ(done.filename, "clip (1).mp4");
    EXPECT_EQ(read_file(destination() / "clip.mp4"), "the user's own");
    EXPECT_EQ(read_file(destination() / "clip (1).mp4"), bodies_[0] + bodies_[1] + bodies_[2] + bodies_[3]);
}

} // namespace

} // namespace corvantile::test
