/*
 * Runs the remux step against a shell script in place of the real converter, so the tests control
 * its exit code and running time. install_converter must come before remux() unless a missing
 * program is the point, and arguments() reads what the script recorded on its latest run. All
 * paths lie in the fixture's sandbox.
 */
#include "core/media/remux.hpp"

#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using media::RemuxOutcome;

// A stand-in converter: a script named ffmpeg in a folder of its own, which writes its arguments to a file
// beside it and then runs `then`.
class Remux : public ::testing::Test
{
protected:
    void install_converter(std::string const& then)
    {
        fs::create_directories(bin_);
        auto const script = bin_ / "ffmpeg";
        // The script prints one argument per line, which keeps arguments with blanks
        // distinguishable. The temporary stream closes at the end of this statement, so the script
        // is complete before it is made executable and run.
        std::ofstream{script} << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (sandbox_ / "args.txt").string() << "'\n"
                              << then << "\n";
        ::chmod(script.c_str(), 0755);
    }

    RemuxOutcome remux(std::shared_ptr<media::JobStop> stop = std::make_shared<media::JobStop>())
    {
        return run_async(io_, media::remux_to_mp4(bin_.string(), sandbox_ / "in.ts", sandbox_ / "out.mp4", stop));
    }

    [[nodiscard]] std::string arguments() const
    {
        auto in = std::ifstream{sandbox_ / "args.txt"};
        return std::string{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
    }

    Sandbox sandbox_;
    // Initialised from sandbox_, which therefore has to be declared first.
    fs::path bin_ = sandbox_ / "bin";
    boost::asio::io_context io_;
};

TEST_F(Remux, TheConverterGetsItsArgumentsAndItsExitCodeDecides)
{
    install_converter("exit 0");
    EXPECT_EQ(remux().kind, RemuxOutcome::Kind::Remuxed);
    EXPECT_EQ(arguments(), "-y\n-i\n" + (sandbox_ / "in.ts").string() + "\n-c\ncopy\n-movflags\n+faststart\n" +
                               (sandbox_ / "out.mp4").string() + "\n");

    install_converter("exit 1");
    auto const failed = remux();
    EXPECT_EQ(failed.kind, RemuxOutcome::Kind::Failed);
    EXPECT_EQ(failed.exit_code, std::optional<int>{1});
}

TEST_F(Remux, AMissingConverterIsReportedWithTheSystemsText)
{
    // Nothing was installed, so not even the folder handed to remux_to_mp4 exists.
    auto const missing = remux();
    EXPECT_EQ(missing.kind, RemuxOutcome::Kind::NotStarted);
    EXPECT_EQ(missing.error, "No such file or directory");
}

TEST_F(Remux, AStopKillsTheConverter)
{
    // With exec the sleep takes over the shell's process, so killing the converter ends the sleep
    // too and leaves no child behind.
    install_converter("exec sleep 30");
    auto const stop = std::make_shared<media::JobStop>();
    // remux() blocks this thread until the outcome is there, so the stop has to come from another
    // one.
    auto stopper = std::thread{[stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop->stop();
    }};
    auto const started = std::chrono::steady_clock::now();
    auto const outcome = remux(stop);
    stopper.join();
    EXPECT_EQ(outcome.kind, RemuxOutcome::Kind::Stopped);
    // Far below the 30 seconds of the sleep, which shows that the stop ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    // Stopped before it starts: nothing runs at all.
    fs::remove(sandbox_ / "args.txt");
    // The same JobStop is used again and is still stopped. Since the recorded arguments were
    // removed, their absence proves that the script did not run.
    EXPECT_EQ(remux(stop).kind, RemuxOutcome::Kind::Stopped);
    EXPECT_FALSE(fs::exists(sandbox_ / "args.txt"));
}

} // namespace
} // namespace corvantile::test
