#include "apps/desktop/browser_server/routes.hpp"
#include "apps/desktop/browser_server/ws_messages.hpp"
#include "core/storage/queue_files.hpp"
#include "tests/desktop/api_doc.hpp"
#include "tests/desktop/browser_server_fixture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

namespace corvantile::test {
namespace {

namespace event = types::event;

// The port the document's requests name; the test puts the test server's port in its place.
auto constexpr DocPort = std::string_view{"7899"};

auto const SampleId = types::parse_uuid("7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45").value();

// One HTTP message of an example: start line, headers, body (the block's last line end is not part of it).
struct HttpText
{
    std::string start_line;
    HeaderList headers;
    std::string body;
};

HttpText split_http(std::string const& block)
{
    auto message = HttpText{};
    auto stream = std::istringstream{block};
    std::getline(stream, message.start_line);
    for (auto line = std::string{}; std::getline(stream, line) && !line.empty();) {
        auto const colon = line.find(':');
        message.headers.emplace_back(line.substr(0, colon), colon == std::string::npos
                                                                ? ""
                                                                : line.substr(line.find_first_not_of(' ', colon + 1)));
    }
    message.body.assign(std::istreambuf_iterator<char>{stream}, std::istreambuf_iterator<char>{});
    if (message.body.ends_with('\n')) {
        message.body.pop_back();
    }
    return message;
}

std::string with_port(std::string text, std::uint16_t port)
{
    if (auto const at = text.find(DocPort); at != std::string::npos) {
        text.replace(at, DocPort.size(), std::to_string(port));
    }
    return text;
}

// The request of an example as it goes on the wire: CRLF line ends, the server's port in Host, a Content-Length.
std::string wire_request(HttpText const& request, std::uint16_t port)
{
    auto wire = request.start_line + "\r\n";
    for (auto const& [name, value] : request.headers) {
        wire += fmt::format("{}: {}\r\n", name, name == "Host" ? with_port(value, port) : value);
    }
    if (!request.body.empty()) {
        wire += fmt::format("Content-Length: {}\r\n", request.body.size());
    }
    return wire + "\r\n" + request.body;
}

// Sends the example's request to the server and compares the status, every header the document shows and the
// body (as JSON with its key order when it is JSON, else byte for byte).
void check_exchange(DocExample const& example, std::uint16_t port, std::vector<std::string>& problems)
{
    if (example.blocks.size() != 2) {
        problems.push_back(where(example) + ": needs a request block and a reply block");
        return;
    }
    auto const request = split_http(example.blocks[0]);
    auto const reply = split_http(example.blocks[1]);
    auto const actual = TestClient{ClientOptions{.port = port}}.send_raw(wire_request(request, port));
    auto const status = reply.start_line.size() >= 12 ? reply.start_line.substr(9, 3) : reply.start_line;
    if (status != std::to_string(actual.status)) {
        problems.push_back(fmt::format("{}: the server answers {} {}", where(example), actual.status, actual.body));
        return;
    }
    for (auto const& [name, value] : reply.headers) {
        if (actual.header(name) != value) {
            problems.push_back(
                fmt::format("{}: header {} is {}", where(example), name, actual.header(name).value_or("absent")));
        }
    }
    auto const documented = compact_json(reply.body);
    auto const body = documented ? compact_json(actual.body) : std::optional{actual.body};
    if (body != documented.value_or(reply.body)) {
        problems.push_back(fmt::format("{}: the server writes {}", where(example), actual.body));
    }
}

types::Download stored_download()
{
    auto download = types::Download{};
    download.id = SampleId;
    download.url = "https://files.example.com/iso/debian-12.iso";
    download.filename = "debian-12.iso";
    download.destination = "/home/ana/Downloads";
    download.size = 4194304;
    download.downloaded = 1048576;
    download.status = types::DownloadStatus::Paused;
    download.segments = {types::Segment{0, 0, 2097151, 1048576, false}, types::Segment{1, 2097152, 4194303, 0, false}};
    download.created_at = types::parse_utc_time("2024-05-01T09:30:00Z").value();
    download.cookies = "session=4f1c";
    return download;
}

// The message the feed writes for each kind, from one sample event of that kind.
std::map<std::string, std::string> sample_messages()
{
    auto added = stored_download();
    added.status = types::DownloadStatus::Queued;
    auto const samples = std::vector<types::CoreEvent>{
        event::DownloadProgress{SampleId, 1048576, 4194304, 524288, 6},
        event::DownloadStatusChanged{SampleId, types::DownloadStatus::Failed, "Network error: connection reset"},
        event::DownloadAdded{added},
        event::Error{"Disk full", "scheduler"},
    };
    auto messages = std::map<std::string, std::string>{};
    for (auto const& sample : samples) {
        auto const message = desktop::browser::ws_event_message(sample).value();
        messages[nlohmann::json::parse(message).at("type")] = message;
    }
    return messages;
}

boost::asio::awaitable<types::Result<void>> write_default_queue(runtime::BlockingPool& pool,
                                                                std::filesystem::path data_dir)
{
    auto const storage = co_await storage::QueueFiles::create(pool, std::move(data_dir));
    if (!storage) {
        co_return storage.error();
    }
    auto const created = types::parse_utc_time("2024-05-01T09:30:00Z").value();
    co_return co_await storage::save_queue_file(*storage, types::default_queue(created));
}

// The document's data: the default queue from a file (so that its creation time is fixed) and one download.
class BrowserApiDocNet : public BrowserServerFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(run(write_default_queue(blocking, data_dir)));
        BrowserServerFixture::SetUp();
        store(stored_download());
    }
};

ApiDoc parse_browser_api_doc(std::string_view text)
{
    return parse_api_doc(text, {{"route", 2}, {"exchange", 2}, {"message", 1}});
}

// Every route has an entry and an example, every entry is a route, and every exchange is what the server on
// `port` answers.
std::vector<std::string> check_routes(ApiDoc doc, std::uint16_t port)
{
    auto problems = doc.problems;
    auto const& routes = desktop::browser::routes();
    auto const named = [](desktop::browser::Route const& route) {
        return fmt::format("{} {}", route.method, route.path);
    };
    auto& documented = doc.lists["Routes"];
    auto& examples = doc.examples["route"];
    for (auto const& route : routes) {
        auto const name = named(route);
        if (!documented.contains(name)) {
            problems.push_back(name + " has no entry");
        }
        if (std::none_of(examples.begin(), examples.end(), [&](DocExample const& e) { return e.name == name; })) {
            problems.push_back(name + " has no example");
        }
    }
    for (auto const& [name, entry] : documented) {
        if (std::none_of(routes.begin(), routes.end(),
                         [&, &route_name = name](auto const& route) { return named(route) == route_name; })) {
            problems.push_back(fmt::format("{} (line {}) is no route", name, entry.line));
        }
    }
    for (auto const* kind : {"route", "exchange"}) {
        for (auto const& example : doc.examples[kind]) {
            check_exchange(example, port, problems);
        }
    }
    return problems;
}

TEST_F(BrowserApiDocNet, EveryRouteIsDocumentedAndEveryExampleIsWhatTheServerAnswers)
{
    EXPECT_EQ(joined(check_routes(parse_browser_api_doc(read_text_file(CV_BROWSER_API_DOC)), port)), "");
}

// The check is only worth something if a document that drifted from the server fails it.
TEST_F(BrowserApiDocNet, DriftedExamplesAreReported)
{
    struct Case
    {
        std::string_view from;
        std::string_view to;
        std::string_view reported;
    };
    auto const cases = std::vector<Case>{
        {R"("active_downloads": 0)", R"("active_downloads": 1)", "example of GET /api/status"},
        {"HTTP/1.1 403 Forbidden\nContent-Type", "HTTP/1.1 200 OK\nContent-Type", "example of web-page-refused"},
        {"Access-Control-Allow-Methods: GET,POST,OPTIONS", "Access-Control-Allow-Methods: GET", "example of preflight"},
        {"### `GET /api/queues`", "### `GET /api/queue`", "GET /api/queues has no entry"},
    };
    auto const doc = read_text_file(CV_BROWSER_API_DOC);
    for (auto const& c : cases) {
        EXPECT_NE(joined(check_routes(parse_browser_api_doc(replaced(doc, c.from, c.to)), port)).find(c.reported),
                  std::string::npos)
            << c.from;
    }
}

TEST(BrowserApiDoc, EveryWebSocketMessageKindIsDocumentedWithTheFeedsOwnExample)
{
    auto doc = parse_browser_api_doc(read_text_file(CV_BROWSER_API_DOC));
    auto problems = doc.problems;
    auto const messages = sample_messages();
    auto shown = std::set<std::string>{};
    for (auto const& example : doc.examples["message"]) {
        shown.insert(example.name);
        auto const actual = messages.find(example.name);
        auto const written = example.blocks.size() == 1 ? compact_json(example.blocks[0]) : std::nullopt;
        if (actual == messages.end()) {
            problems.push_back(where(example) + ": no such message");
        } else if (written != actual->second) {
            problems.push_back(fmt::format("{}: the feed writes {}", where(example), actual->second));
        }
    }
    for (auto const& [kind, message] : messages) {
        if (!doc.lists["WebSocket messages"].contains(kind)) {
            problems.push_back(kind + " has no entry");
        }
        if (!shown.contains(kind)) {
            problems.push_back(kind + " has no example");
        }
    }
    EXPECT_EQ(joined(problems), "");
}

} // namespace
} // namespace corvantile::test
