/*
 * Checks the event feed that the browser server offers over WebSocket, from the JSON text of a
 * single event up to the memory used by two hundred clients. The network tests connect a client,
 * exchange a "ping" for a "pong", and only then emit events on the core, because the answer shows
 * that the session has subscribed. What the client reads next, or how its connection ends, is the
 * result. The core's receiver count tells, without reading from the client, whether sessions have
 * let go of their subscriptions.
 */
#include "apps/desktop/browser_server/ws_messages.hpp"
#include "core/core_parts.hpp"
#include "tests/desktop/browser_server_fixture.hpp"
#include "tests/desktop/ws_test_client.hpp"
#include "tests/support/wait_for.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <stdexcept>

namespace corvantile::test {
namespace {

namespace event = types::event;
using Kind = WsMessage::Kind;

// The same UUID is written out as text in the message test below, so the two must change together.
auto const Id = types::parse_uuid("7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45").value();

// The filename and the status reach the feed as "message" and "status"; size becomes "total" and
// is left out when it is empty.
types::Download added_download(std::optional<std::uint64_t> size)
{
    auto download = types::Download{};
    download.id = Id;
    download.filename = "debian-12.iso";
    download.status = types::DownloadStatus::Queued;
    download.size = size;
    return download;
}

TEST(BrowserWsMessages, EachKindHasItsKeysInOrderAndLeavesOutWhatIsUnknown)
{
    struct Case
    {
        // An empty message means that the event is not passed on to clients at all.
        types::CoreEvent event;
        std::optional<std::string> message;
    };
    auto const id = std::string{R"("id":"7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45")"};
    // The texts are compared whole, so key order counts. An absent total, eta or message drops its
    // key, while a message that is present but empty is still written as "". The error's second
    // field, "scheduler", does not appear in its text.
    auto const cases = std::vector<Case>{
        {event::DownloadProgress{Id, 10, std::nullopt, 5, std::nullopt},
         R"({"type":"progress",)" + id + R"(,"downloaded":10,"speed":5})"},
        {event::DownloadProgress{Id, 10, 100, 5, 18},
         R"({"type":"progress",)" + id + R"(,"downloaded":10,"total":100,"speed":5,"eta":18})"},
        {event::DownloadStatusChanged{Id, types::DownloadStatus::Paused, std::nullopt},
         R"({"type":"status_changed",)" + id + R"(,"status":"paused"})"},
        {event::DownloadStatusChanged{Id, types::DownloadStatus::Failed, ""},
         R"({"type":"status_changed",)" + id + R"(,"status":"failed","message":""})"},
        {event::DownloadAdded{added_download(std::nullopt)},
         R"({"type":"download_added",)" + id + R"(,"status":"queued","message":"debian-12.iso"})"},
        {event::DownloadAdded{added_download(4096)},
         R"({"type":"download_added",)" + id + R"(,"total":4096,"status":"queued","message":"debian-12.iso"})"},
        {event::Error{"disk full", "scheduler"}, R"({"type":"error","message":"disk full"})"},
        {event::SegmentProgress{Id, 1, 5}, std::nullopt},
        {event::DownloadUpdated{added_download(1)}, std::nullopt},
        {event::DownloadRemoved{Id}, std::nullopt},
        {event::QueueStarted{Id}, std::nullopt},
        {event::QueueCompleted{Id}, std::nullopt},
        {event::CredentialRequired{Id, "a.example", "https://a.example/f", 401}, std::nullopt},
    };
    for (auto const& c : cases) {
        // The variant index printed on failure tells which kind of event went wrong.
        EXPECT_EQ(desktop::browser::ws_event_message(c.event), c.message) << c.event.index();
    }
}

using BrowserWsNet = BrowserServerFixture;

WsOptions on(std::uint16_t port)
{
    return WsOptions{.port = port};
}

TEST_F(BrowserWsNet, TextPingsAreAnsweredAndEverythingElseIgnored)
{
    auto client = WsTestClient{on(port)};
    // Surrounding whitespace and the JSON quotes are optional in the request, but the answer is
    // the quoted form each time.
    for (auto const* text : {"ping", "\"ping\"", "  ping\n", "\t\"ping\" "}) {
        client.send_text(text);
        EXPECT_EQ(client.read(), (WsMessage{Kind::Text, "\"pong\""})) << text;
    }
    for (auto const* text : {"PING", "pong", R"({"type":"ping"})"}) {
        client.send_text(text);
    }
    client.send_binary("ping");
    // One read covers all four messages above: an answer to any of them would arrive here instead
    // of the timeout.
    EXPECT_EQ(client.read(std::chrono::milliseconds(300)).kind, Kind::TimedOut);
}

TEST_F(BrowserWsNet, PingFrameGetsItsPongAndItsPayloadAsText)
{
    auto client = WsTestClient{on(port)};
    // A ping frame has two effects: the protocol's pong, and a text message carrying the same
    // payload. An empty payload gives an empty text, not silence.
    client.send_ping("hi");
    EXPECT_EQ(client.read(), (WsMessage{Kind::Text, "hi"}));
    client.send_ping("");
    EXPECT_EQ(client.read(), (WsMessage{Kind::Text, ""}));
    EXPECT_EQ(client.pongs(), (std::vector<std::string>{"hi", ""}));
}

TEST_F(BrowserWsNet, UpgradeFromAWebPageIsRefusedAndFromAnExtensionAccepted)
{
    EXPECT_EQ(WsTestClient::handshake_status({.port = port, .headers = {{"Origin", "https://evil.example"}}}), 403U);
    // No Origin is set here, so a foreign Host is enough for a refusal. 101 in the next case is
    // the status of a completed upgrade.
    EXPECT_EQ(WsTestClient::handshake_status({.port = port, .headers = {{"Host", "rebound.example"}}}), 403U);
    EXPECT_EQ(WsTestClient::handshake_status({.port = port, .headers = {{"Origin", "chrome-extension://abc"}}}), 101U);
}

TEST_F(BrowserWsNet, TwoClientsEachGetEveryEventOnceInOrder)
{
    auto first = WsTestClient{on(port)};
    auto second = WsTestClient{on(port)};
    first.send_text("ping"); // both sessions have subscribed once they answer
    second.send_text("ping");
    ASSERT_EQ(first.read().text, "\"pong\"");
    ASSERT_EQ(second.read().text, "\"pong\"");

    auto constexpr Count = 300;
    for (auto i = 0; i < Count; ++i) {
        core->emit_event(event::DownloadProgress{Id, static_cast<std::uint64_t>(i), std::nullopt, 1, std::nullopt});
        // Segment progress is not part of the feed; mixing it in shows that it neither reaches the
        // clients nor disturbs the order.
        core->emit_event(event::SegmentProgress{Id, 0, static_cast<std::uint64_t>(i)});
    }
    for (auto* client : {&first, &second}) {
        for (auto i = 0; i < Count; ++i) {
            auto const message = client->read();
            // The comma after the number keeps 1 from matching 10 or 100.
            ASSERT_NE(message.text.find(fmt::format(R"("downloaded":{},)", i)), std::string::npos) << message.text;
        }
        // After exactly 300 messages nothing may be left, which rules out duplicates and stray
        // segment events.
        EXPECT_EQ(client->read(std::chrono::milliseconds(200)).kind, Kind::TimedOut);
    }
}

TEST_F(BrowserWsNet, ClientThatStopsReadingIsClosedNotLeftSilent)
{
    // A small receive buffer fills quickly, so the server's writes stall early.
    auto stalled = WsTestClient{{.port = port, .receive_buffer_bytes = 4096}};
    stalled.send_text("ping");
    ASSERT_EQ(stalled.read().text, "\"pong\"");

    auto const message = event::Error{std::string(2000, 'x'), "test"};
    // 20000 messages of about 2000 bytes come to some 40 MB, far more than the socket buffers take
    // up while nobody reads.
    for (auto i = 0; i < 20000; ++i) {
        core->emit_event(message);
    }
    // The session is closed (1013) or, when even the close cannot be written, dropped after 5 s.
    auto ended = WsMessage{};
    ASSERT_TRUE(wait_for(
        [&] {
            // Each try takes one message off the connection. Texts that were delivered before the
            // stall are passed over until the end of the session shows.
            ended = stalled.read(std::chrono::seconds(1));
            return ended.kind == Kind::Closed || ended.kind == Kind::Ended;
        },
        std::chrono::seconds(20)));
    if (ended.kind == Kind::Closed) {
        EXPECT_EQ(ended.text, "1013");
    }
    auto fresh = WsTestClient{on(port)};
    fresh.send_text("ping");
    EXPECT_EQ(fresh.read().text, "\"pong\"") << "the server serves on";
}

// Few events, each large: the channel has room for every one, but not the memory.
TEST_F(BrowserWsNet, ClientThatStopsReadingLargeEventsIsClosedPastOneMebibyte)
{
    auto stalled = WsTestClient{{.port = port, .receive_buffer_bytes = 4096}};
    stalled.send_text("ping");
    ASSERT_EQ(stalled.read().text, "\"pong\"");

    auto const large = event::Error{std::string(64 * 1024, 'x'), "test"};
    // 100 events of 64 KiB are 6.25 MiB, well past the one mebibyte limit although they are few.
    for (auto i = 0; i < 100; ++i) {
        core->emit_event(large);
    }
    // The client reads nothing meanwhile: the session ends by itself (closed with 1013, or dropped when even the
    // close cannot be written).
    EXPECT_TRUE(
        wait_for([&] { return core::CoreParts::of(*core).event_tx.receiver_count() == 0; }, std::chrono::seconds(20)));
    // Only now is the backlog read. Fewer than 100 texts shows that the session ended before the
    // whole burst was delivered.
    auto texts = 0;
    auto last = stalled.read();
    for (; last.kind == Kind::Text; last = stalled.read()) {
        ++texts;
    }
    EXPECT_LT(texts, 100);
    EXPECT_TRUE(last.kind == Kind::Ended || last == (WsMessage{Kind::Closed, "1013"})) << last.text;
}

TEST_F(BrowserWsNet, MessageOver64KiBFromTheClientClosesTheSession)
{
    auto client = WsTestClient{on(port)};
    // 65536 spaces and the four letters make 65540 bytes, four over the limit; 1009 is the
    // WebSocket close code for a message that is too big.
    client.send_text(std::string(64 * 1024, ' ') + "ping");
    EXPECT_EQ(client.read(), (WsMessage{Kind::Closed, "1009"}));

    auto fitting = WsTestClient{on(port)};
    // 65532 spaces and the four letters make exactly 65536 bytes, the largest message accepted.
    // The padding is trimmed, so it still counts as a ping.
    fitting.send_text(std::string(64 * 1024 - 4, ' ') + "ping");
    EXPECT_EQ(fitting.read().text, "\"pong\"");
}

TEST_F(BrowserWsNet, StoppedServerEndsItsSessionsAndLetsGoOfTheCore)
{
    auto client = WsTestClient{on(port)};
    client.send_text("ping");
    ASSERT_EQ(client.read().text, "\"pong\"");
    ASSERT_TRUE(stop_servers());
    auto const last = client.read();
    EXPECT_TRUE(last.kind == Kind::Ended || last.kind == Kind::Closed) << last.text;
    // stop_servers has waited for the server to end, so the subscription must be gone by now,
    // without polling.
    EXPECT_EQ(core::CoreParts::of(*core).event_tx.receiver_count(), 0U);
    EXPECT_ANY_THROW(get("/ping")) << "the listener is closed";
}

std::uint64_t resident_bytes()
{
    auto statm = std::ifstream{"/proc/self/statm"};
    // statm gives sizes in pages, the total first and the resident part second; the first is read
    // only to get past it.
    auto pages = std::uint64_t{0};
    auto resident = std::uint64_t{0};
    statm >> pages >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The most this process has been resident since the last reset_peak_resident_bytes().
std::uint64_t peak_resident_bytes()
{
    auto status = std::ifstream{"/proc/self/status"};
    for (auto line = std::string{}; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            // The value is in kB after some padding. stoull skips the blanks and stops at the
            // unit, so "VmHWM:   2048 kB" gives 2048 * 1024 = 2097152.
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

void reset_peak_resident_bytes()
{
    // Writing 5 makes Linux set the peak back to the current resident size. The temporary stream
    // is closed at the end of the statement, which flushes the write.
    std::ofstream{"/proc/self/clear_refs"} << "5";
}

// Hostile local clients: each opens the feed, sends a 1 MiB text and then reads nothing while a burst of events
// passes, and eight requests at once send 2 MiB bodies of nested brackets.
TEST_F(BrowserWsNet, TwoHundredHostileClientsAndEightNestedBodiesStayUnder128MiB)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make resident size meaningless";
#endif
    auto constexpr Clients = 200;
    auto constexpr Bodies = 8;
    auto const large_text = std::string(1024 * 1024, ' ');
    auto const nested_body = std::string(2 * 1024 * 1024, '[');
    // The two large strings already exist, so they belong to the baseline. The copies made for
    // sending do count, as clients and server share this process.
    reset_peak_resident_bytes();
    auto const before = resident_bytes();

    auto clients = std::vector<std::unique_ptr<WsTestClient>>{};
    for (auto i = 0; i < Clients; ++i) {
        clients.push_back(std::make_unique<WsTestClient>(WsOptions{.port = port, .receive_buffer_bytes = 4096}));
        clients.back()->send_text("ping");
        ASSERT_EQ(clients.back()->read().text, "\"pong\"");
    }
    for (auto& client : clients) {
        try {
            // Holding each of these texts whole would take 200 MiB, over the allowed growth by
            // itself.
            client->send_text(large_text);
        } catch (std::runtime_error const&) {
            // a server that refuses the message may reset the connection before all of it is sent
        }
    }
    for (auto i = 0; i < 500; ++i) {
        core->emit_event(event::DownloadProgress{Id, static_cast<std::uint64_t>(i), 1U << 30U, 1U << 20U, 60});
    }
    auto answers = std::vector<std::future<ClientResponse>>{};
    for (auto i = 0; i < Bodies; ++i) {
        // The eight posts overlap, so their bodies are in memory together: at least 16 MiB on the
        // sending side alone.
        answers.push_back(std::async(std::launch::async, [&] { return post("/api/show-dialog", nested_body); }));
    }
    for (auto& answer : answers) {
        EXPECT_EQ(answer.get().status, 400U);
    }

    // The peak is used because memory that was freed again would not show in the current size. The
    // min keeps the unsigned subtraction from wrapping when the baseline is the larger number.
    auto const grown = peak_resident_bytes() - std::min(before, peak_resident_bytes());
    RecordProperty("peak_resident_growth_kib", std::to_string(grown / 1024));
    EXPECT_LT(grown, std::uint64_t{128} * 1024 * 1024) << grown / (1024 * 1024) << " MiB";
}

TEST_F(BrowserWsNet, TwoHundredClientsAndABurstStayUnder64MiB)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make resident size meaningless";
#endif
    auto constexpr Clients = 200;
    auto constexpr Events = 1000;
    auto const before = resident_bytes();
    auto clients = std::vector<std::unique_ptr<WsTestClient>>{};
    for (auto i = 0; i < Clients; ++i) {
        clients.push_back(std::make_unique<WsTestClient>(on(port)));
        clients.back()->send_text("ping");
        ASSERT_EQ(clients.back()->read().text, "\"pong\"");
    }
    for (auto i = 0; i < Events; ++i) {
        core->emit_event(event::DownloadProgress{Id, static_cast<std::uint64_t>(i), 1U << 30U, 1U << 20U, 60});
    }
    // Clients are read one after another, so the later ones have their whole backlog of 1000
    // events waiting meanwhile, and must still receive all of it.
    for (auto& client : clients) {
        for (auto i = 0; i < Events; ++i) {
            ASSERT_EQ(client->read().kind, Kind::Text);
        }
    }
    // Measured while all 200 clients are connected; 64 MiB leaves about 327 KiB for each, both
    // ends included.
    auto const grown = resident_bytes() - std::min(before, resident_bytes());
    RecordProperty("resident_growth_kib", std::to_string(grown / 1024));
    EXPECT_LT(grown, std::uint64_t{64} * 1024 * 1024) << grown / (1024 * 1024) << " MiB";
}

} // namespace
} // namespace corvantile::test
