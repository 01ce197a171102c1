// A download that survives its process being killed: the benchmark harness, which drives the real core, is
// killed with SIGKILL half-way through a download; the next start on the same data folder lists it paused with the
// bytes its parts hold, and a second harness resumes it.

#include "tests/core/core_net_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/wait_for.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace corvantile::test {

namespace {

using namespace std::chrono_literals;

// The harness as a child process with its output in `log`.
pid_t start_harness(std::vector<std::string> args, std::filesystem::path const& log)
{
    return start_program(CV_BENCH_PROGRAM, std::move(args), log);
}

std::uint64_t bytes_in_part_files(std::filesystem::path const& folder)
{
    auto total = std::uint64_t{0};
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator{folder, error}) {
        if (entry.path().extension() == ".part") {
            total += entry.file_size(error);
        }
    }
    return total;
}

TEST(RestartNet, AHarnessKilledHalfWayIsResumedByTheNextFromItsParts)
{
    auto constexpr Size = 64 * MiB;
    // Its own limit keeps the download going for two seconds, long enough to kill it in the middle.
    auto constexpr LimitBytesPerSec = 32 * MiB;
    // What the restart may fetch beyond the bytes missing from the parts.
    auto constexpr Slack = MiB;
    auto const sandbox = Sandbox{};
    auto const data_dir = sandbox / "data";
    auto const destination = sandbox / "dest";
    auto const data = random_bytes(Size, 51);
    auto server = HttpTestServer{};
    server.serve("/big.bin", Resource::bytes(data));

    auto const first =
        start_harness({"download", server.url("/big.bin"), "--data", data_dir.string(), "--dir", destination.string(),
                       "--segments", "8", "--limit", std::to_string(LimitBytesPerSec)},
                      sandbox / "first.log");
    ASSERT_GT(first, 0);
    auto const scratch = data_dir / "temp";
    auto const started = wait_for([&] { return bytes_in_part_files(scratch) >= Size / 4; }, 30s);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    auto status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(started) << read_file(sandbox / "first.log");
    ASSERT_TRUE(WIFSIGNALED(status)) << "the harness ended before it was killed";
    auto const on_disk = bytes_in_part_files(scratch);
    ASSERT_LT(on_disk, Size);
    EXPECT_FALSE(std::filesystem::exists(destination / "big.bin"));

    // The killed run saved its count now and then; the next start lists what its parts hold.
    auto const listing = start_harness({"invoke", "--data", data_dir.string(), "get_downloads"}, sandbox / "list.log");
    ASSERT_GT(listing, 0);
    ASSERT_EQ(wait_for_exit(listing, 30s), 0) << read_file(sandbox / "list.log");
    auto const listed = nlohmann::json::parse(read_file(sandbox / "list.log"));
    ASSERT_EQ(listed.size(), 1U) << listed;
    EXPECT_EQ(listed[0]["status"], "paused");
    EXPECT_EQ(listed[0]["downloaded"], on_disk);

    server.reset_records();
    auto const second = start_harness({"resume", "--data", data_dir.string()}, sandbox / "second.log");
    ASSERT_GT(second, 0);
    EXPECT_EQ(wait_for_exit(second, 60s), 0) << read_file(sandbox / "second.log");

    EXPECT_TRUE(read_file(destination / "big.bin") == data);
    // The bytes asked for at least once: a retried request asks again for part of what an earlier one did.
    auto asked = std::vector<std::pair<std::uint64_t, std::uint64_t>>{};
    for (auto const& request : server.requests_for("/big.bin")) {
        EXPECT_EQ(request.method, "GET") << "no new probe: the plan was stored";
        auto const range = request.header("Range").value_or("bytes=0-" + std::to_string(Size - 1));
        auto const dash = range.find('-');
        auto const from = std::stoull(range.substr(range.find('=') + 1)); // stops at the dash
        auto const to = dash + 1 < range.size() ? std::stoull(range.substr(dash + 1)) : Size - 1;
        asked.emplace_back(from, to);
    }
    std::sort(asked.begin(), asked.end());
    auto fetched = std::uint64_t{0};
    auto covered_to = std::uint64_t{0}; // one past the last byte counted
    for (auto const& [from, to] : asked) {
        auto const start = std::max(from, covered_to);
        if (to + 1 > start) {
            fetched += to + 1 - start;
            covered_to = to + 1;
        }
    }
    EXPECT_LE(fetched, Size - on_disk + Slack) << asked.size() << " requests";
    EXPECT_NE(read_file(sandbox / "second.log").find("\"status\":\"completed\""), std::string::npos);
}

} // namespace

} // namespace corvantile::test
