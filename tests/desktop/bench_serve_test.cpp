// The benchmark harness's serve command as a program of its own: the browser integration server on a real core
// and a host without a window that prints what the routes send to the page.

#include "tests/support/child_process.hpp"
#include "tests/support/http_test_server_test_client.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"
#include "tests/support/wait_for.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;

// The port the harness printed in its log, or 0 while it has printed none.
std::uint16_t listening_port(std::filesystem::path const& log)
{
    auto const text = std::filesystem::exists(log) ? read_file(log) : std::string{};
    auto found = std::smatch{};
    if (!std::regex_search(text, found, std::regex{R"(listening on http://127\.0\.0\.1:(\d+)\n)"})) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoul(found[1].str()));
}

TEST(BenchServeNet, ShowDialogPrintsTheEventAndAnswersSuccess)
{
    auto const sandbox = Sandbox{};
    auto const log = sandbox / "serve.log";
    auto const harness =
        start_program(CV_BENCH_PROGRAM, {"serve", "--data", (sandbox / "data").string(), "--port", "0"}, log);
    ASSERT_GT(harness, 0);
    auto port = std::uint16_t{0};
    auto const listening = wait_for([&] { return (port = listening_port(log)) != 0; }, 30s);
    if (!listening) {
        [[maybe_unused]] auto const ended = wait_for_exit(harness, 0ms);
        FAIL() << read_file(log);
    }

    auto const body = std::string{R"({"url":"https://a.example/f.iso"})"};
    auto const answer = TestClient{ClientOptions{.port = port}}.send_raw(
        fmt::format("POST /api/show-dialog HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
                    "Content-Length: {}\r\n\r\n{}",
                    port, body.size(), body));
    EXPECT_EQ(answer.status, 200U);
    EXPECT_EQ(answer.body, R"({"success":true,"error":null})");

    ASSERT_EQ(::kill(harness, SIGTERM), 0);
    EXPECT_EQ(wait_for_exit(harness, 30s), 0) << read_file(log);
    EXPECT_NE(read_file(log).find(R"(event show-new-download-dialog {"cookies":null,"filename":null,)"
                                  R"("media_master_url":null,"media_protocol":null,"referrer":null,)"
                                  R"("url":"https://a.example/f.iso"})"
                                  "\n"),
              std::string::npos)
        << read_file(log);
}

} // namespace
} // namespace corvantile::test
