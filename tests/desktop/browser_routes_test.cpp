#include "tests/desktop/browser_server_fixture.hpp"

#include "core/log/install.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/wait_for.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvantile::test {
namespace {

using BrowserServerNet = BrowserServerFixture;

auto constexpr ExtensionOrigin = std::string_view{"chrome-extension://abcdefghijklmnopabcdefghijklmnop"};
auto constexpr DownloadId = std::string_view{"7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45"};

types::Download stored_download(types::DownloadStatus status)
{
    auto download = types::Download{};
    download.id = types::parse_uuid(DownloadId).value();
    download.url = "https://files.example.com/iso/debian-12.iso";
    download.filename = "debian-12.iso";
    download.destination = "/home/ana/Downloads";
    download.status = status;
    download.cookies = "session=secret";
    download.created_at = types::parse_utc_time("2024-05-01T09:30:00Z").value();
    return download;
}

bool has_line(LogCapture const& capture, std::string_view wanted)
{
    auto const lines = capture.lines_without_time();
    return std::any_of(lines.begin(), lines.end(),
                       [&](auto const& line) { return line.find(wanted) != std::string::npos; });
}

TEST_F(BrowserServerNet, PingAnswersPongAsPlainTextWithoutCorsForLocalTools)
{
    auto const reply = get("/ping");
    EXPECT_EQ(reply.status, 200U);
    EXPECT_EQ(reply.body, "pong");
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), std::nullopt);

    auto const from_extension = get("/ping", {{"Origin", std::string{ExtensionOrigin}}});
    EXPECT_EQ(from_extension.status, 200U);
    EXPECT_EQ(from_extension.header("Access-Control-Allow-Origin"), std::string{ExtensionOrigin});
    EXPECT_EQ(from_extension.header("Vary"), "Origin");
}

TEST_F(BrowserServerNet, PreflightFromAnExtensionNamesItsOriginMethodsAndHeaders)
{
    auto preflight =
        TestClient{ClientOptions{.port = port}}.request("OPTIONS", "/api/downloads/abc/pause",
                                                        {{"Origin", "moz-extension://5f0c3a"},
                                                         {"Access-Control-Request-Method", "POST"},
                                                         {"Access-Control-Request-Headers", "content-type"}});
    EXPECT_EQ(preflight.status, 200U);
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "moz-extension://5f0c3a");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Methods"), "GET,POST,OPTIONS");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Headers"), "content-type,authorization");
    EXPECT_NE(preflight.header("Vary").value_or("").find("origin"), std::string::npos);
}

TEST_F(BrowserServerNet, WebPagesAndForeignHostNamesAreRefusedWithoutCors)
{
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    store(stored_download(types::DownloadStatus::Downloading));

    struct Case
    {
        std::string_view name;
        HeaderList headers;
    };
    auto const cases = std::vector<Case>{
        {"https page", {{"Origin", "https://evil.example"}}},
        {"http page on loopback", {{"Origin", "http://127.0.0.1:8000"}}},
        {"sandboxed page", {{"Origin", "null"}}},
        {"rebinding name", {{"Host", fmt::format("evil.example:{}", port)}}},
        {"other port", {{"Host", fmt::format("127.0.0.1:{}", port + 1)}}},
        {"IPv6 loopback name", {{"Host", fmt::format("[::1]:{}", port)}}},
    };
    for (auto const& c : cases) {
        auto const reply = post(fmt::format("/api/downloads/{}/pause", DownloadId), {}, {}, c.headers);
        EXPECT_EQ(reply.status, 403U) << c.name;
        EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), std::nullopt) << c.name;
    }
    EXPECT_TRUE(has_line(capture, fmt::format("INFO corvantile_downloader_lib::browser_server: Refused a request from "
                                              "origin https://evil.example to /api/downloads/{}/pause",
                                              DownloadId)));
    auto const listed = get("/api/downloads");
    EXPECT_NE(listed.body.find(R"("status":"downloading")"), std::string::npos) << "nothing was paused";

    EXPECT_EQ(get("/ping", {{"Host", fmt::format("LocalHost:{}", port)}}).status, 200U);
}

TEST_F(BrowserServerNet, BodyOverTwoMebibytesIsAnswered413)
{
    auto const limit = std::size_t{2 * 1024 * 1024};
    auto const padding = [](std::size_t size) {
        return R"({"urls":[],"referrer":")" + std::string(size - 25, 'a') + R"("})";
    };
    EXPECT_EQ(padding(limit).size(), limit);
    EXPECT_EQ(post("/api/show-dialog/batch", padding(limit)).body, R"({"success":false,"error":"No URLs provided"})");
    EXPECT_EQ(post("/api/show-dialog/batch", padding(limit + 1)).status, 413U);
}

TEST_F(BrowserServerNet, BodiesThatAreNotTheRecordNeverReachTheHandler)
{
    EXPECT_EQ(post("/api/show-dialog", R"({"url":"https://a.example/f.zip"})", "text/plain").status, 415U);
    EXPECT_EQ(post("/api/show-dialog", R"({"url":)").status, 400U);
    auto const missing = post("/api/show-dialog", R"({"referrer":"https://a.example/"})");
    EXPECT_EQ(missing.status, 422U);
    EXPECT_NE(missing.body.find("missing field `url`"), std::string::npos) << missing.body;
    EXPECT_EQ(post("/api/show-dialog", R"({"url":"https://a.example/f.zip"})", "application/vnd.ext+json").status,
              200U);
    EXPECT_EQ(host->log().size(), 4U) << "only the last request opened the dialog";
}

TEST_F(BrowserServerNet, BodiesNestedDeeperThan64AreRefusedBeforeParsing)
{
    auto const nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto const link = std::string{R"({"url":"https://a.example/f","referrer":)"};
    struct Case
    {
        std::string_view name;
        std::string body;
        unsigned status;
    };
    auto const cases = std::vector<Case>{
        {"64 levels are parsed, and do not fit", link + nested(63) + "}", 422},
        {"65 levels", link + nested(64) + "}", 400},
        {"brackets inside a string", link + R"(")" + std::string(100, '[') + R"(\"{{"})", 200},
        {"2 MiB of open brackets", std::string(2 * 1024 * 1024, '['), 400},
    };
    for (auto const& c : cases) {
        auto const answer = post("/api/show-dialog", c.body);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        EXPECT_EQ(answer.body.find("nest deeper than 64") != std::string::npos, c.status == 400) << c.name;
    }
}

TEST_F(BrowserServerNet, ControlRoutesReadTheIdentifierOrAnswerInvalidDownloadId)
{
    store(stored_download(types::DownloadStatus::Queued));
    auto const invalid = std::string{R"({"success":false,"error":"Invalid download ID"})"};
    for (auto const* id :
         {"abc", "7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2g45", "URN:UUID:7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45"}) {
        EXPECT_EQ(post(fmt::format("/api/downloads/{}/pause", id)).body, invalid) << id;
    }
    EXPECT_EQ(post("/api/downloads/%7B7D2B5C1E-4A8F-4E2B-9C3D-1F0A6B8E2D45%7D/pause").body,
              R"({"success":true,"error":null})");
    // The pause is recorded by a write of its own after the answer.
    EXPECT_TRUE(wait_for([&] { return get("/api/downloads").body.find(R"("status":"paused")") != std::string::npos; },
                         std::chrono::seconds(5)));

    auto const unknown = post("/api/downloads/{00000000-0000-4000-8000-000000000001}/resume");
    EXPECT_EQ(unknown.status, 200U);
    EXPECT_EQ(unknown.header("Content-Type"), "application/json");
    EXPECT_EQ(unknown.body, R"({"success":false,"error":"Download not found: 00000000-0000-4000-8000-000000000001"})");

    EXPECT_EQ(get(fmt::format("/api/downloads/{}/pause", DownloadId)).status, 405U);
    EXPECT_EQ(post("/ping").status, 405U);
    EXPECT_EQ(get("/api/nothing").status, 404U);
}

TEST_F(BrowserServerNet, StatusIsByteExact)
{
    store(stored_download(types::DownloadStatus::Downloading));
    auto const reply = get("/api/status");
    EXPECT_EQ(reply.status, 200U);
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    EXPECT_EQ(reply.body, R"({"connected":true,"version":"1.0.0","active_downloads":1,"queues":1,"api":1,)"
                          R"("features":["show-dialog","show-dialog-batch","downloads","download-control",)"
                          R"("media-download","websocket"]})");
}

TEST_F(BrowserServerNet, ListsNeverServeCookies)
{
    store(stored_download(types::DownloadStatus::Paused));
    auto const downloads = get("/api/downloads");
    EXPECT_EQ(downloads.status, 200U);
    EXPECT_EQ(downloads.body.find("secret"), std::string::npos);
    EXPECT_NE(downloads.body.find(R"("cookies":null)"), std::string::npos) << downloads.body;

    auto const queues = get("/api/queues");
    EXPECT_TRUE(queues.body.starts_with(R"([{"id":"00000000-0000-0000-0000-000000000000","name":"Default")"))
        << queues.body;
}

TEST_F(BrowserServerNet, DatabaseFailureIsAnswered500NotAnEmptyList)
{
    auto* db = static_cast<sqlite3*>(nullptr);
    ASSERT_EQ(sqlite3_open((data_dir / "downloads.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE segments", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    for (auto const* route : {"/api/downloads", "/api/status"}) {
        auto const reply = get(route);
        EXPECT_EQ(reply.status, 500U) << route;
        EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8") << route;
        EXPECT_TRUE(reply.body.starts_with("Database error: ")) << route << ": " << reply.body;
    }
    EXPECT_EQ(get("/api/queues").status, 200U);
}

TEST_F(BrowserServerNet, OccupiedPortIsLoggedAndTheCoreKeepsWorking)
{
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    auto const slot = std::make_shared<desktop::CoreSlot>(*core);
    auto settings = run(core->get_settings());
    settings.browser_integration_port = port;
    ASSERT_TRUE(run(core->update_settings(settings)));

    auto const before = capture.lines().size();
    auto const status = std::make_shared<desktop::browser::ServerStatus>();
    run(desktop::browser::start_browser_server(host, slot, status));

    auto const all_lines = capture.lines_without_time();
    auto const lines =
        std::vector<std::string>(all_lines.begin() + static_cast<std::ptrdiff_t>(before), all_lines.end());
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], fmt::format(" INFO corvantile_downloader_lib::browser_server: Browser integration server "
                                    "starting on http://127.0.0.1:{}\n",
                                    port));
    EXPECT_TRUE(lines[1].starts_with("ERROR corvantile_downloader_lib::state: Failed to start browser integration "
                                     "server: Address already in use"))
        << lines[1];
    auto const start = status->read();
    EXPECT_FALSE(start.running);
    EXPECT_EQ(start.port, port);
    EXPECT_EQ(start.error, "Address already in use");
    EXPECT_TRUE(run(core->get_downloads()));
    EXPECT_EQ(get("/ping").body, "pong");
}

// This process's sockets bound to local `port` (the listener and its accepted connections), with whether each is
// closed when a program is started.
std::vector<bool> close_on_exec_of_sockets_on(std::uint16_t port)
{
    auto marks = std::vector<bool>{};
    for (auto const& entry : std::filesystem::directory_iterator{"/proc/self/fd"}) {
        auto const descriptor = std::stoi(entry.path().filename().string());
        auto address = sockaddr_in{};
        auto length = socklen_t{sizeof address};
        if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port) {
            marks.push_back((::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0);
        }
    }
    return marks;
}

TEST_F(BrowserServerNet, ListenerAndConnectionsAreNotInheritedByStartedPrograms)
{
    auto const client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    auto address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    // The server marks a connection just after accepting it: wait for the mark, not only for the connection.
    auto const both_marked = std::vector<bool>{true, true};
    EXPECT_TRUE(wait_for([&] { return close_on_exec_of_sockets_on(port) == both_marked; }))
        << "listener and connection, closed on exec: " << testing::PrintToString(close_on_exec_of_sockets_on(port));
    ::close(client);
}

// Lowers this process's soft limit of open files so that no further descriptor can be opened, until destroyed.
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        auto const lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest_free);
        auto lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    NoFreeDescriptors(NoFreeDescriptors const&) = delete;
    NoFreeDescriptors& operator=(NoFreeDescriptors const&) = delete;
    NoFreeDescriptors(NoFreeDescriptors&&) = delete;
    NoFreeDescriptors& operator=(NoFreeDescriptors&&) = delete;
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

std::chrono::microseconds cpu_time_of_process()
{
    auto usage = rusage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto const of = [](timeval const& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

TEST_F(BrowserServerNet, AcceptFailingForLackOfDescriptorsIsPacedLoggedOnceAndOutlived)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime opens descriptors of its own (a pipe to check a pointer) and fails "
                    "without them";
#endif
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    // Made before the limit drops; it connects after, so its connection waits in the listener's backlog.
    auto const waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(waiting, 0);
    {
        auto const exhausted = NoFreeDescriptors{};
        auto address = sockaddr_in{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
        auto const cpu_before = cpu_time_of_process();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        auto const cpu_used = cpu_time_of_process() - cpu_before;
        EXPECT_LT(cpu_used, std::chrono::milliseconds(300)) << "the failing accept is retried without a pause";
    }
    auto const lines = capture.lines_without_time();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](auto const& line) {
                                return line.find("Accepting a browser connection failed: Too many open files") !=
                                       std::string::npos;
                            }),
              1)
        << fmt::format("{}", fmt::join(lines, ""));

    auto const request = fmt::format("GET /ping HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nConnection: close\r\n\r\n", port);
    ASSERT_EQ(::send(waiting, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    auto answer = std::string{};
    auto chunk = std::array<char, 1024>{};
    auto ready = pollfd{waiting, POLLIN, 0};
    while (::poll(&ready, 1, 10'000) > 0) {
        auto const count = ::recv(waiting, chunk.data(), chunk.size(), 0);
        if (count <= 0) {
            break;
        }
        answer.append(chunk.data(), static_cast<std::size_t>(count));
    }
    ::close(waiting);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200") && answer.ends_with("pong"))
        << "the waiting connection is served once descriptors are free: " << answer;
}

} // namespace
} // namespace corvantile::test
