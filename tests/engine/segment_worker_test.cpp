/*
 * Runs a single segment download against a test server and checks its result, the Range headers it
 * sent and the bytes left in its part file. A test serves a resource, may place a part on disk as
 * an earlier run would have left it, and then runs the worker to its end. The length of that part
 * decides where the request starts, so the tests vary the file as well as the segment.
 */
#include "core/engine/part_file.hpp"
#include "core/engine/segment_worker.hpp"

#include "tests/engine/engine_net_fixture.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using engine::SegmentDone;
using engine::SegmentResult;
using types::CoreError;
using types::Segment;

class SegmentWorkerNet : public EngineNetFixture
{
protected:
    // Tests write part files before any worker runs, so the folder is made up front.
    SegmentWorkerNet() { std::filesystem::create_directories(scratch()); }

    SegmentResult run_worker(Segment segment, std::string const& path, std::optional<std::uint64_t> size)
    {
        // Each run gets a new control, so its byte counter covers that run alone. It is kept in a
        // member because the worker is moved away below and the test reads the counter afterwards.
        control_ = std::make_shared<engine::DownloadControl>();
        auto worker = engine::SegmentWorker{engine::SegmentWorkerParts{
            .download_id = id_,
            .segment = segment,
            .url = server_.url(path),
            .scratch_dir = scratch(),
            .download_size = size,
            .client = client_,
            .limiter = engine::RateLimiter::unlimited(*clock_),
            .persistence = persistence_,
            .event_tx = events_,
            .control = control_,
            .auth = engine::RequestAuth{},
            .blocking = &blocking_,
            .clock = clock_,
        }};
        return run(engine::SegmentWorker::run(std::move(worker)));
    }

    [[nodiscard]] std::filesystem::path part(std::uint32_t index) const
    {
        return engine::part_file_path(scratch(), id_, index);
    }

    // The Range header of each request of `path`, "" for none.
    [[nodiscard]] std::vector<std::string> ranges_asked(std::string const& path) const
    {
        auto ranges = std::vector<std::string>{};
        for (auto const& request : server_.requests_for(path)) {
            ranges.push_back(request.header("Range").value_or(""));
        }
        return ranges;
    }

    // One id serves the whole test, so a second run in the same test finds the part file of the
    // first.
    types::Uuid id_ = types::new_uuid_v4();
    std::string const data_ = random_bytes(10'000);
};

TEST_F(SegmentWorkerNet, AsksForWhatThePartLacks)
{
    server_.serve("/f.bin", Resource::bytes(data_));
    // The segment records 0 bytes, but the part holds 500. The file's length counts, which moves
    // the request to 2500 + 500 = 3000.
    write_file(part(1), data_.substr(2500, 500));

    auto const result = run_worker(Segment{1, 2500, 4999, 0, false}, "/f.bin", data_.size());

    // The count of 2500 is the whole part, including the 500 bytes found. No total is reported,
    // because the segment's end was known.
    EXPECT_EQ(result, (SegmentResult{SegmentDone{std::nullopt, 2500, part(1)}}));
    EXPECT_EQ(ranges_asked("/f.bin"), (std::vector<std::string>{"bytes=3000-4999"}));
    EXPECT_EQ(read_file(part(1)), data_.substr(2500, 2500));
    EXPECT_EQ(control_->byte_counter.load(), 2000U) << "bytes found in the part are not counted again";
}

TEST_F(SegmentWorkerNet, APartLongerThanItsSegmentIsCutWithoutARequest)
{
    server_.serve("/f.bin", Resource::bytes(data_));
    // The part has 2600 bytes for a segment of 2500. Cutting off the last 100 completes it, which
    // leaves nothing to ask for.
    write_file(part(1), data_.substr(2500, 2600));

    auto const result = run_worker(Segment{1, 2500, 4999, 0, false}, "/f.bin", data_.size());

    EXPECT_EQ(result, (SegmentResult{SegmentDone{std::nullopt, 2500, part(1)}}));
    EXPECT_EQ(server_.request_count("/f.bin"), 0U);
    EXPECT_EQ(read_file(part(1)), data_.substr(2500, 2500));
}

TEST_F(SegmentWorkerNet, AnAnswerCoveringLessThanAskedIsFollowedByARequestForTheRest)
{
    // Resource::status(206) answers with the text "206 Partial Content\n": the file starts with that text.
    auto const head = std::string{"206 Partial Content\n"};
    // The text is 20 characters long with its line break, which is why the first answer claims
    // bytes 0-19.
    auto const file = head + data_;
    auto const last = file.size() - 1;
    server_.serve("/f.bin", Resource::bytes(file));
    // Requests are numbered from 1. Only the first gets the short answer; for later ones
    // std::nullopt leaves the answer to the resource served above.
    server_.on_request("/f.bin", [&](RecordedRequest const&, std::size_t number) -> std::optional<Resource> {
        if (number == 1) {
            return Resource::status(206).header("Content-Range", fmt::format("bytes 0-19/{}", file.size()));
        }
        return std::nullopt;
    });

    auto const result = run_worker(Segment{0, 0, last, 0, false}, "/f.bin", file.size());

    EXPECT_TRUE(std::holds_alternative<SegmentDone>(result));
    // The second request starts at 20, right after the stored bytes, and keeps the same end.
    EXPECT_EQ(ranges_asked("/f.bin"),
              (std::vector<std::string>{fmt::format("bytes=0-{}", last), fmt::format("bytes=20-{}", last)}));
    EXPECT_EQ(read_file(part(0)), file);
}

TEST_F(SegmentWorkerNet, APartialAnswerFromAnotherOffsetIsRefused)
{
    // The part below holds 1000 bytes, so the ask starts at 1000 while this answer starts at 0.
    // Appending it would put the file's first bytes in the middle of the part.
    server_.serve("/f.bin", Resource::status(206).header("Content-Range", "bytes 0-19/10000"));
    write_file(part(0), data_.substr(0, 1000));

    auto const result = run_worker(Segment{0, 0, 9999, 1000, false}, "/f.bin", data_.size());

    ASSERT_TRUE(std::holds_alternative<CoreError>(result));
    EXPECT_TRUE(std::get<CoreError>(result).is<CoreError::Server>());
    EXPECT_EQ(read_file(part(0)), data_.substr(0, 1000)) << "nothing of that answer is written";
}

TEST_F(SegmentWorkerNet, OpenEndedSegmentsLearnTheSize)
{
    server_.serve("/f.bin", Resource::bytes(data_.substr(0, 5000)));

    // With nothing on disk and no known end, the request carries no Range header, which shows up
    // as "" in the list below.
    auto const first = run_worker(Segment{0, 0, Segment::OpenEnd, 0, false}, "/f.bin", std::nullopt);
    EXPECT_EQ(first, (SegmentResult{SegmentDone{5000, 5000, part(0)}}));

    // Shortening the finished part imitates an interrupted download. The second run asks for
    // everything from 3000 on and must arrive at the same total of 5000.
    std::filesystem::resize_file(part(0), 3000);
    auto const resumed = run_worker(Segment{0, 0, Segment::OpenEnd, 3000, false}, "/f.bin", std::nullopt);
    EXPECT_EQ(resumed, (SegmentResult{SegmentDone{5000, 5000, part(0)}}));

    EXPECT_EQ(ranges_asked("/f.bin"), (std::vector<std::string>{"", "bytes=3000-"}));
    EXPECT_EQ(read_file(part(0)), data_.substr(0, 5000));
}

TEST_F(SegmentWorkerNet, ARefusedAnswerWritesNothing)
{
    server_.serve("/missing", Resource::status(404));
    server_.serve("/secret", Resource::bytes(data_).require_basic_auth("ada", "pw"));

    auto const missing = run_worker(Segment{2, 0, 9999, 0, false}, "/missing", 10'000);
    EXPECT_EQ(missing, (SegmentResult{CoreError{CoreError::Server{404, "Failed to download segment 2"}}}));

    auto const secret = run_worker(Segment{0, 0, 9999, 0, false}, "/secret", 10'000);
    // The worker runs with an empty RequestAuth, so the server answers 401. The domain leaves out
    // the port, which the URL keeps.
    EXPECT_EQ(secret, (SegmentResult{CoreError{CoreError::AuthRequired{"127.0.0.1", server_.url("/secret"), 401}}}));
    // file_size throws for a file that does not exist, so this also shows that a refused run
    // leaves an empty part behind.
    EXPECT_EQ(std::filesystem::file_size(part(0)), 0U);
}

TEST_F(SegmentWorkerNet, ABodyShorterThanPromisedIsANetworkError)
{
    // The whole-file answer of a server without ranges, cut short by the connection's end.
    server_.serve("/f.bin", Resource::bytes(data_).without_ranges().close_after(4000));

    // The 200 answer is accepted because the ask starts at byte 0, so the failure comes only once
    // the body ends before its 10,000 bytes.
    auto const result = run_worker(Segment{0, 0, 9999, 0, false}, "/f.bin", data_.size());

    ASSERT_TRUE(std::holds_alternative<CoreError>(result));
    EXPECT_TRUE(std::get<CoreError>(result).is<CoreError::Network>());
    // How much arrives before the connection ends is not fixed. What was kept must be a correct
    // beginning of the file, whatever its length.
    EXPECT_EQ(read_file(part(0)), data_.substr(0, std::filesystem::file_size(part(0))));
}

} // namespace
} // namespace corvantile::test
