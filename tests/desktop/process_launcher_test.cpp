/*
 * Runs PosixProcessLauncher against real child processes. launch takes an argument list and an
 * optional watcher for the end, and answers with the child's pid or an error. unreaped counts the
 * children not yet collected, so the tests poll it until it is 0 before they look at results. What
 * really became of a child is read from /proc, with waitpid or from a file the child wrote.
 */
#include "platform/desktop/process_launcher.hpp"

#include "tests/support/sandbox.hpp"
#include "tests/support/wait_for.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace corvantile::test {
namespace {

using platform::PosixProcessLauncher;

// The state letter of process `pid` from /proc, or '\0' when it is gone.
char process_state(pid_t pid)
{
    // A process that is gone has no stat file, so the stream does not open and the read below
    // fails.
    auto in = std::ifstream{"/proc/" + std::to_string(pid) + "/stat"};
    auto line = std::string{};
    if (!std::getline(in, line)) {
        return '\0';
    }
    // "pid (comm) S ...": the name may hold spaces and parentheses, so look after the last ')'.
    auto const close = line.rfind(')');
    // The state letter stands two characters after the closing parenthesis: in "12 (a) b) S 1" the
    // last ')' is followed by a space and then S. The test for npos has to come first, since npos
    // + 2 would wrap round to 1 and pass as a position.
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

// Zombies whose parent is this test process.
std::vector<pid_t> zombie_children()
{
    auto zombies = std::vector<pid_t>{};
    for (auto const& entry : std::filesystem::directory_iterator{"/proc"}) {
        auto const name = entry.path().filename().string();
        // Only the entries of /proc whose names are all digits are processes; others such as
        // "meminfo" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        auto in = std::ifstream{entry.path() / "stat"};
        auto line = std::string{};
        // A process can end between the listing and this read, which is no error here.
        if (!std::getline(in, line)) {
            continue;
        }
        auto const close = line.rfind(')');
        // After the name come the state and then the parent's pid, so a rest of "Z 4321 ..." reads
        // as 'Z' and 4321.
        auto fields = std::istringstream{line.substr(close + 2)};
        auto state = char{};
        auto parent = pid_t{};
        fields >> state >> parent;
        if (state == 'Z' && parent == ::getpid()) {
            zombies.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return zombies;
}

TEST(ProcessLauncher, HarmlessProgramRunsAndIsReapedWithoutZombie)
{
    auto launcher = PosixProcessLauncher{};
    auto const started = launcher.launch({"true"}, {});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_GT(*started, 0);

    // The looks at /proc below make sense only after this wait: until the child has been reaped,
    // its entry stays there as a zombie.
    EXPECT_TRUE(wait_for([&] { return launcher.unreaped() == 0; }));
    EXPECT_EQ(process_state(*started), '\0');
    EXPECT_EQ(zombie_children(), std::vector<pid_t>{});
}

TEST(ProcessLauncher, AnswersOnceStartedWithoutWaitingForTheEnd)
{
    auto launcher = PosixProcessLauncher{};
    auto const before = std::chrono::steady_clock::now();
    auto const started = launcher.launch({"sleep", "30"}, {});
    ASSERT_TRUE(started) << started.error().message;
    // The child sleeps for 30 seconds, so a launch that waited for its end could not come in under
    // 5, while a slow machine still has ample time to start it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(launcher.unreaped(), 1U);

    // Ends the sleep early, and shows as well that a child ended by a signal is reaped like one
    // that exits.
    ASSERT_EQ(::kill(*started, SIGKILL), 0);
    EXPECT_TRUE(wait_for([&] { return launcher.unreaped() == 0; }));
    EXPECT_EQ(zombie_children(), std::vector<pid_t>{});
}

// The remux waits for ffmpeg by its pid; a reaper that waited for any child would take that exit status away.
TEST(ProcessLauncher, LeavesOtherChildrenToTheirOwnWaiters)
{
    auto launcher = PosixProcessLauncher{};
    auto own = pid_t{};
    char const* const argv[] = {"sh", "-c", "exit 7", nullptr};
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): posix_spawnp's argv is not const-correct
    ASSERT_EQ(::posix_spawnp(&own, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    // The test's own child must already be a zombie before the launcher reaps anything; otherwise
    // a reaper that takes any child might miss it and the test would pass by luck.
    ASSERT_TRUE(wait_for([&] { return process_state(own) == 'Z'; }));

    for (auto i = 0; i < 3; ++i) {
        ASSERT_TRUE(launcher.launch({"true"}, {}));
    }
    ASSERT_TRUE(wait_for([&] { return launcher.unreaped() == 0; }));

    auto status = 0;
    // The status can be collected only once. Had the launcher taken it, waitpid would return -1
    // here instead of the pid.
    ASSERT_EQ(::waitpid(own, &status, 0), own);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// Each watched child reports its own end once: an exit code, or none when a signal ended it.
TEST(ProcessLauncher, ReportsEachEndToItsOwnWatcher)
{
    auto launcher = PosixProcessLauncher{};
    auto mutex = std::mutex{};
    // Keeps a list for each name, so a second report for the same child shows up as an extra
    // element in the comparison.
    auto ends = std::map<std::string, std::vector<platform::ExitStatus>>{};
    // Makes the watcher for one child. The name is copied, since the parameter is gone when the
    // child ends; the mutex and the map are shared by reference, and the lock allows the report to
    // come from another thread.
    auto const watch = [&](std::string name) {
        return [&, name](platform::ExitStatus status) {
            std::lock_guard lock(mutex);
            ends[name].push_back(status);
        };
    };
    ASSERT_TRUE(launcher.launch({"sh", "-c", "exit 4"}, watch("four")));
    ASSERT_TRUE(launcher.launch({"true"}, watch("zero")));
    auto const killed = launcher.launch({"sleep", "30"}, watch("killed"));
    ASSERT_TRUE(killed);
    // A child without a watcher has to be reaped too, but it adds no entry, so the map ends with
    // three names for four children.
    ASSERT_TRUE(launcher.launch({"true"}, {}));
    ASSERT_EQ(::kill(*killed, SIGKILL), 0);

    ASSERT_TRUE(wait_for([&] {
        std::lock_guard lock(mutex);
        // Waits for both the reports and the reaping, so the test does not depend on which of them
        // comes first for a child.
        return ends.size() == 3 && launcher.unreaped() == 0;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(ends, (std::map<std::string, std::vector<platform::ExitStatus>>{
                        {"four", {platform::ExitStatus{4}}},
                        {"zero", {platform::ExitStatus{0}}},
                        {"killed", {platform::ExitStatus{std::nullopt}}},
                    }));
}

TEST(ProcessLauncher, ProgramThatCannotStartAnswersTheSystemText)
{
    auto launcher = PosixProcessLauncher{};
    auto const missing = launcher.launch({"corvantile-no-such-program", "argument"}, {});
    ASSERT_FALSE(missing);
    // This is the system's text for ENOENT: a program that isn't found is reported by launch
    // itself, not later as an exit code of the child.
    EXPECT_EQ(missing.error().message, "No such file or directory");

    // An empty argument list names no program and is answered with an error. Neither failed launch
    // leaves a child to reap.
    auto const empty = launcher.launch({}, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(launcher.unreaped(), 0U);
}

// Arguments reach the program one by one, unread by any shell, and the child starts with default signal actions
// even when this process ignores SIGPIPE.
TEST(ProcessLauncher, ArgumentsArriveVerbatimAndSignalsStartAtTheirDefaults)
{
    auto const sandbox = Sandbox{};
    auto const out = sandbox / "out.txt";
    // Were a shell to read this text, the semicolon would start a touch command that creates the
    // file `injected`, and $HOME would be expanded. Checking for that file shows whether it
    // happened.
    auto const tricky = std::string{"a b;touch '"} + (sandbox / "injected").string() + "' & $HOME \"q\"";
    // An ignored signal stays ignored across exec unless the launcher resets it. The old action is
    // kept so that it can be restored right after the launch, ahead of the first assertion that
    // could leave the test.
    auto* const previous = ::signal(SIGPIPE, SIG_IGN);

    auto launcher = PosixProcessLauncher{};
    // The second "sh" becomes $0, the tricky text $1 and the output path $2. The script writes $1
    // as the first line, then adds the SigIgn line of grep's own status, which grep inherits from
    // the shell and the shell from the launcher.
    auto const started =
        launcher.launch({"sh", "-c", R"(printf '%s\n' "$1" > "$2"; grep '^SigIgn:' /proc/self/status >> "$2")", "sh",
                         tricky, out.string()},
                        {});
    ::signal(SIGPIPE, previous);
    ASSERT_TRUE(started) << started.error().message;
    ASSERT_TRUE(wait_for([&] { return launcher.unreaped() == 0; }));

    auto in = std::ifstream{out};
    auto argument = std::string{};
    auto ignored = std::string{};
    std::getline(in, argument);
    std::getline(in, ignored);
    EXPECT_EQ(argument, tricky);
    EXPECT_FALSE(std::filesystem::exists(sandbox / "injected"));
    ASSERT_EQ(ignored.rfind("SigIgn:\t", 0), 0U) << ignored;
    // "SigIgn:" and the tab take 8 characters, and a hexadecimal mask follows in which signal n
    // has bit n - 1. On Linux SIGPIPE is 13, so an ignored SIGPIPE would set 0x1000.
    auto const mask = std::stoull(ignored.substr(8), nullptr, 16);
    EXPECT_EQ(mask & (1ULL << (SIGPIPE - 1)), 0U) << ignored;
}

} // namespace
} // namespace corvantile::test
