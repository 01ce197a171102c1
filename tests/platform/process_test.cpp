/*
 * Checks program lookup, spawning, output capture, killing and reaping with real child processes.
 * Small shell scripts written into a Sandbox act as the programs, and their exit codes and output
 * show which one ran and what it received. A child started with spawn_process is collected by
 * wait_process or try_wait_process, and its status can be collected once. The last two tests use a
 * long sleep, so that the child ends by a signal and not by itself.
 */
#include "platform/process.hpp"

#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include <chrono>
#include <fstream>
#include <thread>

namespace corvantile::test {
namespace {

namespace fs = std::filesystem;
using platform::ExitStatus;

// An executable shell script named `name` in `folder`.
fs::path write_script(fs::path const& folder, std::string const& name, std::string const& body, bool executable = true)
{
    fs::create_directories(folder);
    auto path = folder / name;
    // The temporary stream closes the script before its mode is set and before a test runs it. The
    // mode is set by chmod, so the umask does not alter it.
    std::ofstream{path} << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
}

TEST(Process, ProgramsAreFoundOnlyInTheSearchPathGiven)
{
    auto const sandbox = Sandbox{};
    write_script(sandbox / "first", "tool", "exit 1", false); // not executable: passed over
    // The two scripts exit with different codes, so the status 2 checked at the end proves that
    // this one ran.
    auto const second = write_script(sandbox / "second", "tool", "exit 2");
    // The search has to get past a folder that does not exist and a file it may not execute before
    // it reaches the match.
    auto const path =
        (sandbox / "missing").string() + ":" + (sandbox / "first").string() + ":" + (sandbox / "second").string();

    EXPECT_EQ(platform::find_program("tool", path), second);
    EXPECT_EQ(platform::find_program("tool", (sandbox / "first").string()), std::nullopt);
    EXPECT_EQ(platform::find_program("sh", ""), std::nullopt) << "an empty search path is the working folder";
    EXPECT_EQ(platform::find_program("/bin/sh", ""), fs::path{"/bin/sh"}) << "a path is used as it is";

    auto const missing = platform::spawn_process({{"tool"}, (sandbox / "first").string()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory");
    // An empty argument list names no program and is reported as a failure.
    EXPECT_FALSE(platform::spawn_process({{}, path}));

    auto const started = platform::spawn_process({{"tool"}, path});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(platform::wait_process(*started).value(), ExitStatus{2});
}

// Arguments arrive one by one, unread by a shell, and standard input is the null device, so a program that reads
// it ends at once instead of waiting on the terminal.
TEST(Process, ArgumentsArriveVerbatimAndStandardInputIsEmpty)
{
    auto const sandbox = Sandbox{};
    auto const out = sandbox / "out.txt";
    // Writes each argument on its own line, then whatever standard input holds, then the exit
    // status of cat. OUT_FILE reaches the script through the inherited environment, so it is set
    // before the spawn.
    write_script(
        sandbox / "bin", "echo-args",
        "printf '%s\\n' \"$@\" > \"$OUT_FILE\"; cat >> \"$OUT_FILE\"; printf 'read:%s\\n' \"$?\" >> \"$OUT_FILE\"");
    // Blanks, a semicolon, a variable, quotes and a wildcard would each be changed or split if a
    // shell read the argument.
    auto const tricky = std::string{"a b; $HOME \"q\" *"};
    ::setenv("OUT_FILE", out.c_str(), 1); // the test's own single thread
    // This process's standard input holds bytes that the child must not see.
    auto pipe_ends = std::array<int, 2>{};
    ASSERT_EQ(::pipe(pipe_ends.data()), 0);
    // Four bytes fit in the pipe's buffer, so this does not block. The write end is then closed,
    // so a child that wrongly inherited the pipe would read "leak" and reach its end instead of
    // hanging.
    ASSERT_EQ(::write(pipe_ends[1], "leak", 4), 4);
    ::close(pipe_ends[1]);
    // Keeps the real standard input so it can be put back straight after the spawn, before an
    // assertion can leave the test early.
    auto const saved_stdin = ::dup(STDIN_FILENO);
    ::dup2(pipe_ends[0], STDIN_FILENO);
    ::close(pipe_ends[0]);
    auto const started = platform::spawn_process(
        {{"echo-args", tricky, "two"}, (sandbox / "bin").string(), platform::StandardStreams::NullDevice});
    ::dup2(saved_stdin, STDIN_FILENO);
    ::close(saved_stdin);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(platform::wait_process(*started).value(), ExitStatus{0});
    auto in = std::ifstream{out};
    auto const text = std::string{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
    // The 0 after "read:" means cat reached the end normally; with standard input closed instead
    // of empty it would have failed.
    EXPECT_EQ(text, tricky + "\ntwo\nread:0\n");
}

// The output is kept up to the limit and the rest drained, so a chatty program still ends; standard error is not
// mixed in, and the exit status arrives with the output.
TEST(Process, ARunToItsEndGivesTheStandardOutputUpToTheLimit)
{
    auto const sandbox = Sandbox{};
    // The 200000 zero bytes exceed a pipe's usual capacity, so the script would block before its
    // exit if nobody drained the rest.
    write_script(sandbox / "bin", "talk", "printf '%s' \"$1\"; echo noise >&2; head -c 200000 /dev/zero; exit 3");
    auto const search_path = (sandbox / "bin").string() + ":" + platform::environment_search_path();

    auto const run = platform::run_for_output({{"talk", "1.1.0"}, search_path}, 8);
    ASSERT_TRUE(run) << run.error().message;
    // Five bytes of text plus the first three zero bytes make up the limit of 8. The length is
    // passed explicitly because the string would otherwise stop at the first zero.
    EXPECT_EQ(run->output, std::string("1.1.0\0\0\0", 8));
    EXPECT_EQ(run->status, ExitStatus{3});

    auto const whole = platform::run_for_output({{"talk", "x"}, search_path}, 1 << 20);
    ASSERT_TRUE(whole);
    // One byte for "x" and 200000 zeros, well under the limit of 1048576.
    EXPECT_EQ(whole->output.size(), 200'001U);

    auto const missing = platform::run_for_output({{"absent"}, search_path}, 8);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST(Process, ARunningChildIsPolledKilledAndReaped)
{
    auto const started = platform::spawn_process({{"sleep", "30"}, "/usr/bin:/bin"});
    ASSERT_TRUE(started) << started.error().message;
    // The outer result says the query worked; the empty value inside says the child is still
    // running.
    EXPECT_EQ(platform::try_wait_process(*started).value(), std::nullopt);

    platform::kill_process(*started);
    auto ended = std::optional<ExitStatus>{};
    // The signal takes effect a little later, so the end is polled for, at most about five
    // seconds. The loop stops at the first status because asking again after reaping is an error.
    for (auto i = 0; i < 500 && !ended; ++i) {
        ended = platform::try_wait_process(*started).value();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, std::nullopt) << "a signal ended it";
    EXPECT_FALSE(platform::try_wait_process(*started)) << "it is reaped: no such child any more";
}

TEST(Process, TheExitDescriptorWakesAWaiterWhenTheChildEndsAndLeavesItUnreaped)
{
    auto const started = platform::spawn_process({{"sleep", "30"}, "/usr/bin:/bin"});
    ASSERT_TRUE(started) << started.error().message;
    auto const descriptor = platform::exit_descriptor(*started);
    ASSERT_TRUE(descriptor);
    auto waiter = pollfd{.fd = *descriptor, .events = POLLIN, .revents = 0};
    // A zero timeout makes poll report the present state without waiting.
    EXPECT_EQ(::poll(&waiter, 1, 0), 0) << "readable while the child runs";

    platform::kill_process(*started);
    // The ten-second limit is shorter than the sleep, so a wake-up here comes from the kill.
    EXPECT_EQ(::poll(&waiter, 1, 10'000), 1) << "not woken by the child's end";
    auto const ended = platform::try_wait_process(*started).value();
    ASSERT_TRUE(ended) << "the descriptor reaped the child, or it had not ended";
    EXPECT_EQ(ended->code, std::nullopt);
    ::close(*descriptor);
}

} // namespace
} // namespace corvantile::test
