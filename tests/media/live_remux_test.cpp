#include "core/media/live_remux.hpp"

#include "core/runtime/blocking_pool.hpp"

#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using media::RemuxOutcome;

// Larger than the FIFO's buffer, so that a feed has to wait for the converter to read.
auto constexpr BigFileBytes = std::size_t{3 * 1024 * 1024};

// A stand-in converter: a script named ffmpeg whose body sees the converter's arguments ($3 the input, $8 the
// output).
class LiveRemux : public ::testing::Test
{
protected:
    void install_converter(std::string const& body)
    {
        fs::create_directories(bin_);
        auto const script = bin_ / "ffmpeg";
        std::ofstream{script} << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0755);
    }

    fs::path file(std::string const& name, std::string const& bytes)
    {
        write_file(sandbox_ / name, bytes);
        return sandbox_ / name;
    }

    bool start(media::LiveRemux& live) { return run_async(io_, live.start(folder_)); }
    bool feed(media::LiveRemux& live, fs::path const& path) { return run_async(io_, live.feed(path)); }
    RemuxOutcome finish(media::LiveRemux& live) { return run_async(io_, live.finish()); }

    void SetUp() override { fs::create_directories(folder_); }

    Sandbox sandbox_;
    fs::path bin_ = sandbox_ / "bin";
    fs::path folder_ = sandbox_ / ".segments";
    fs::path fifo_ = folder_ / media::LiveRemuxInputName;
    fs::path converted_ = folder_ / media::LiveRemuxOutputName; // where the converter writes
    std::shared_ptr<media::JobStop> stop_ = std::make_shared<media::JobStop>();
    runtime::BlockingPool pool_{2};
    boost::asio::io_context io_;
    media::LiveRemux live_{bin_.string(), stop_, pool_};
};

TEST_F(LiveRemux, TheConverterReadsEveryFileInOrderAndItsOutputCounts)
{
    install_converter("cat \"$3\" > \"$8\"");
    auto const first = random_bytes(BigFileBytes, 1);
    auto const second = random_bytes(1000, 2);
    ASSERT_TRUE(start(live_));
    EXPECT_TRUE(feed(live_, file("a", first)));
    EXPECT_TRUE(feed(live_, file("b", second)));
    EXPECT_TRUE(live_.fed());
    EXPECT_TRUE(fs::exists(converted_));

    EXPECT_EQ(finish(live_).kind, RemuxOutcome::Kind::Remuxed);
    EXPECT_EQ(read_file(converted_), first + second) << "the caller places the converter's file";
    EXPECT_FALSE(fs::exists(fifo_));
}

// A converter that ends early must not pass a cut stream off as a whole one, nor take the process with it
// (its going makes the next write raise SIGPIPE).
TEST_F(LiveRemux, AConverterThatStopsReadingIsGivenUpAndItsOutputRemoved)
{
    install_converter("head -c 1000 \"$3\" > \"$8\"");
    ASSERT_TRUE(start(live_));
    EXPECT_FALSE(feed(live_, file("a", random_bytes(BigFileBytes))));
    EXPECT_FALSE(live_.fed());
    EXPECT_FALSE(feed(live_, file("b", "more"))) << "a given-up run stays given up";

    EXPECT_NE(finish(live_).kind, RemuxOutcome::Kind::Remuxed);
    EXPECT_FALSE(fs::exists(converted_));
    EXPECT_FALSE(fs::exists(fifo_));
}

TEST_F(LiveRemux, AConverterThatCannotReadItsInputIsNotUsed)
{
    struct Case
    {
        char const* name;
        char const* converter; // none: no converter on the search path
    };
    for (auto const& [name, converter] : {Case{"missing", nullptr}, Case{"exits at once", "exit 0"}}) {
        if (converter != nullptr) {
            install_converter(converter);
        }
        auto live = media::LiveRemux{bin_.string(), stop_, pool_};
        auto const started_at = std::chrono::steady_clock::now();
        EXPECT_FALSE(start(live)) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - started_at, std::chrono::seconds(5)) << name;
        EXPECT_FALSE(live.fed()) << name;
    }
}

TEST_F(LiveRemux, AStopEndsAFeedThatWaitsForTheConverter)
{
    install_converter("exec sleep 30 < \"$3\""); // opens its input, never reads it
    ASSERT_TRUE(start(live_));
    auto stopper = std::thread{[this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop_->stop();
    }};
    auto const started_at = std::chrono::steady_clock::now();
    EXPECT_FALSE(feed(live_, file("a", random_bytes(BigFileBytes))));
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started_at, std::chrono::seconds(5));
    EXPECT_EQ(finish(live_).kind, RemuxOutcome::Kind::NotStarted);
}

// Abandoning kills the converter before its input ends: a copier that got the end of its input would finish
// its output.
TEST_F(LiveRemux, AnAbandonedRunLeavesNoOutputBehind)
{
    install_converter("cat \"$3\" > \"$8\"; echo done > \"$8.end\"");
    ASSERT_TRUE(start(live_));
    ASSERT_TRUE(feed(live_, file("a", random_bytes(1000))));
    live_.abandon();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(converted_));
    EXPECT_FALSE(fs::exists(converted_.string() + ".end")) << "the converter ran to its end";
    EXPECT_FALSE(fs::exists(fifo_));
}

} // namespace
} // namespace corvantile::test
