/*
 * Sends core events into a broadcast channel and checks what the forwarder emits on a fake host,
 * down to the exact JSON, and what it logs. A test subscribes first, then sends, then closes the
 * channel, since a receiver gets only later events and the forwarder returns only when no sender
 * is left. In most tests the forwarder starts after the sending is over, so the events wait in the
 * channel. The paced burst is different: its forwarder runs on threads of its own while the test
 * sends.
 */
#include "apps/desktop/event_forward.hpp"

#include "core/core_parts.hpp"
#include "core/log/install.hpp"
#include "core/runtime/spawn.hpp"
#include "tests/desktop/fake_host.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/run_async.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <string>
#include <thread>
#include <vector>

namespace corvantile::test {
namespace {

namespace event = types::event;
using types::CoreEvent;

auto constexpr DownloadIdText = std::string_view{"7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45"};
// The nested value() throws if the text is no identifier, so a typing error here would stop the
// program during its static initialization.
auto const DownloadId = types::parse_uuid(DownloadIdText).value();

types::Download sample_download()
{
    auto download = types::Download{};
    download.id = DownloadId;
    download.url = "https://files.example.com/iso/debian-12.iso";
    download.final_url = "https://mirror.example.net/debian-12.iso";
    download.filename = "debian-12.iso";
    download.destination = "/home/ana/Downloads";
    download.size = 4194304;
    download.downloaded = 1048576;
    download.status = types::DownloadStatus::Downloading;
    // Both ends of a segment are inclusive: 0 to 2097151 and 2097152 to 4194303 together cover the
    // size of 4194304. The bytes of the two segments, 1048576 and 0, add up to the total
    // downloaded.
    download.segments = {types::Segment{0, 0, 2097151, 1048576, false}, types::Segment{1, 2097152, 4194303, 0, false}};
    download.created_at = types::parse_utc_time("2024-05-01T09:30:00Z").value();
    return download;
}

// What sample_download() must look like as JSON, so the two have to be changed together. The keys
// are in alphabetical order and empty optionals are written as null. The queue is the nil
// identifier because the sample sets none.
auto const SampleDownloadValue = std::string{
    R"({"category_id":null,"color":null,"completed_at":null,"cookies":null,"created_at":"2024-05-01T09:30:00Z",)"
    R"("destination":"/home/ana/Downloads","downloaded":1048576,"error":null,"filename":"debian-12.iso",)"
    R"("final_url":"https://mirror.example.net/debian-12.iso","id":"7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45",)"
    R"("queue_id":"00000000-0000-0000-0000-000000000000","retry_count":0,"segments":[{"complete":false,)"
    R"("downloaded":1048576,"end":2097151,"index":0,"start":0},{"complete":false,"downloaded":0,"end":4194303,)"
    R"("index":1,"start":2097152}],"size":4194304,"speed_limit":null,"status":"downloading",)"
    R"("url":"https://files.example.com/iso/debian-12.iso"})"};

// A core slot whose core is only an event channel, and a sender the test keeps.
struct Channel
{
    runtime::Broadcast<CoreEvent> tx{types::CoreEventChannelCapacity};
    // Initialized from tx, which therefore has to be declared before it. Members are initialized
    // in the order of their declaration.
    std::shared_ptr<desktop::CoreSlot> slot = make_slot(tx);

    static std::shared_ptr<desktop::CoreSlot> make_slot(runtime::Broadcast<CoreEvent> const& sender)
    {
        auto parts = std::make_shared<core::CoreParts>();
        // The core gets a sender on the same channel, so what the test sends through tx reaches a
        // receiver taken from the core.
        parts->event_tx = sender;
        return std::make_shared<desktop::CoreSlot>(core::Core{std::move(parts)});
    }

    // Drops every sender, which ends forwarding once what is held has been read.
    void close()
    {
        // One sender sits in the slot's core and the other in tx. Both have to go, or the channel
        // stays open and the forwarder keeps waiting.
        slot.reset();
        tx = runtime::Broadcast<CoreEvent>{};
    }
};

class Forwarding : public ::testing::Test
{
protected:
    LogCapture capture{"info"};
    // Declared after the capture, so it is destroyed first and the default log does not point at a
    // capture that is already gone.
    log::ScopedDefault scope{capture.pipeline()};
    boost::asio::io_context io;
    Channel channel;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();

    desktop::CoreEventReceiver subscribe()
    {
        auto receiver = run_async(io, desktop::subscribe_core_events(*channel.slot));
        // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that has a result.
        EXPECT_TRUE(receiver);
        return std::move(*receiver);
    }

    // Forwards what was sent until the closed channel ends it.
    void forward_to_end(desktop::CoreEventReceiver receiver)
    {
        // Closed before the forwarder runs. It still reads the events the channel holds and then
        // returns; with an open channel run_async would never come back.
        channel.close();
        run_async(io, desktop::forward_core_events(host, std::move(receiver)));
    }
};

// The leading space pads the level to five characters, the width of "ERROR".
auto constexpr ClosedLine = " INFO corvantile_downloader_lib::state: Event channel closed, stopping forwarding\n";

TEST_F(Forwarding, EveryEventKindIsWrittenByteForByte)
{
    struct Case
    {
        CoreEvent event;
        std::string_view name;
        std::string message;
    };
    auto const id = std::string{DownloadIdText};
    // The event name is in lower case with hyphens, while the type inside the message keeps its
    // capitals. The progress event appears with and without total and eta, as unknown values must
    // be written as null and not left out.
    auto const cases = std::vector<Case>{
        {event::DownloadProgress{DownloadId, 1048576, std::nullopt, 524288, std::nullopt}, "download-progress",
         R"({"payload":{"downloaded":1048576,"eta":null,"id":")" + id +
             R"(","speed":524288,"total":null},"type":"DownloadProgress"})"},
        {event::DownloadProgress{DownloadId, 1048576, 4194304, 524288, 6}, "download-progress",
         R"({"payload":{"downloaded":1048576,"eta":6,"id":")" + id +
             R"(","speed":524288,"total":4194304},"type":"DownloadProgress"})"},
        {event::SegmentProgress{DownloadId, 1, 65536}, "segment-progress",
         R"({"payload":{"downloadId":")" + id + R"(","downloaded":65536,"segmentIndex":1},"type":"SegmentProgress"})"},
        {event::DownloadStatusChanged{DownloadId, types::DownloadStatus::Paused, std::nullopt}, "download-status",
         R"({"payload":{"error":null,"id":")" + id + R"(","status":"paused"},"type":"DownloadStatusChanged"})"},
        {event::DownloadStatusChanged{DownloadId, types::DownloadStatus::Failed, "Network error: reset"},
         "download-status",
         R"({"payload":{"error":"Network error: reset","id":")" + id +
             R"(","status":"failed"},"type":"DownloadStatusChanged"})"},
        {event::DownloadAdded{sample_download()}, "download-added",
         R"({"payload":{"download":)" + SampleDownloadValue + R"(},"type":"DownloadAdded"})"},
        {event::DownloadUpdated{sample_download()}, "download-updated",
         R"({"payload":{"download":)" + SampleDownloadValue + R"(},"type":"DownloadUpdated"})"},
        {event::DownloadRemoved{DownloadId}, "download-removed",
         R"({"payload":{"id":")" + id + R"("},"type":"DownloadRemoved"})"},
        {event::QueueStarted{types::nil_uuid()}, "queue-started",
         R"({"payload":{"id":"00000000-0000-0000-0000-000000000000"},"type":"QueueStarted"})"},
        {event::QueueCompleted{types::nil_uuid()}, "queue-completed",
         R"({"payload":{"id":"00000000-0000-0000-0000-000000000000"},"type":"QueueCompleted"})"},
        {event::CredentialRequired{DownloadId, "files.example.com", "https://files.example.com/a.iso", 401},
         "credential-required",
         R"({"payload":{"domain":"files.example.com","downloadId":")" + id +
             R"(","statusCode":401,"url":"https://files.example.com/a.iso"},"type":"CredentialRequired"})"},
        {event::Error{"Disk full", "merge"}, "core-error",
         R"({"payload":{"context":"merge","message":"Disk full"},"type":"Error"})"},
    };

    auto receiver = subscribe();
    auto expected = std::vector<EmittedEvent>{};
    for (auto const& item : cases) {
        // Nobody reads yet, so the cases pile up in the channel and their number has to stay
        // within its capacity.
        channel.tx.send(item.event);
        expected.push_back(EmittedEvent{std::string{item.name}, item.message});
    }
    forward_to_end(std::move(receiver));

    EXPECT_EQ(host->events(), expected);
    // The closing line alone, so no emit failed and no event was lost on the way.
    EXPECT_EQ(capture.lines_without_time(), std::vector<std::string>{ClosedLine});
}

TEST_F(Forwarding, FailedEmitIsLoggedAndForwardingGoesOn)
{
    // The function gives the reason for a failure, or nothing to let the emit through. Only
    // "queue-started" is refused.
    host->fail_emits([](std::string_view name, std::string_view) -> std::optional<std::string> {
        return name == "queue-started" ? std::optional<std::string>{"window gone"} : std::nullopt;
    });
    auto unwritable = sample_download();
    // The byte 0xff occurs nowhere in valid UTF-8, so the path cannot be written as JSON. This
    // event fails while its message is made, before the host is asked.
    unwritable.destination = std::string{"/home/\xff"};

    auto receiver = subscribe();
    channel.tx.send(event::QueueStarted{types::nil_uuid()});
    channel.tx.send(event::DownloadAdded{unwritable});
    channel.tx.send(event::QueueCompleted{types::nil_uuid()});
    forward_to_end(std::move(receiver));

    // Of three events the last one arrives, which shows that neither kind of failure ends the
    // forwarding.
    ASSERT_EQ(host->events().size(), 1U);
    EXPECT_EQ(host->events()[0].name, "queue-completed");
    EXPECT_EQ(capture.lines_without_time(),
              (std::vector<std::string>{
                  " WARN corvantile_downloader_lib::state: Failed to emit event queue-started: window gone\n",
                  " WARN corvantile_downloader_lib::state: Failed to emit event download-added: path contains "
                  "invalid UTF-8 characters\n",
                  ClosedLine}));
}

TEST_F(Forwarding, OnlyEventsSentAfterSubscribingAreForwarded)
{
    // No receiver exists yet, so this event is not kept for the one that subscribes next.
    channel.tx.send(event::QueueStarted{types::nil_uuid()});
    auto receiver = subscribe();
    channel.tx.send(event::QueueCompleted{types::nil_uuid()});
    forward_to_end(std::move(receiver));

    ASSERT_EQ(host->events().size(), 1U);
    EXPECT_EQ(host->events()[0].name, "queue-completed");
}

TEST_F(Forwarding, EmptySlotGivesNoReceiver)
{
    // A slot without a core, as before start-up has finished or after clearing. There is no
    // channel to subscribe to, so the result holds no receiver.
    auto const empty = desktop::CoreSlot{std::nullopt};
    EXPECT_FALSE(run_async(io, desktop::subscribe_core_events(empty)));
}

// The progress tests put a running number into `downloaded`. Reading it back tells which of the
// sent events this one is.
std::uint64_t progress_number(EmittedEvent const& emitted)
{
    return nlohmann::json::parse(emitted.payload).at("payload").at("downloaded").get<std::uint64_t>();
}

TEST_F(Forwarding, LagIsReportedAndTheOldestHeldEventFollows)
{
    static auto constexpr Sent = std::uint64_t{10'000};
    auto receiver = subscribe();
    // Sends more than the channel holds while nobody reads, so the oldest events are pushed out.
    for (auto i = std::uint64_t{0}; i < Sent; ++i) {
        channel.tx.send(event::DownloadProgress{DownloadId, i, std::nullopt, 0, std::nullopt});
    }
    forward_to_end(std::move(receiver));

    // What did not fit is lost from the front. The first event that arrives therefore carries the
    // number `lost`, and the last one carries 9999.
    auto const lost = Sent - types::CoreEventChannelCapacity;
    auto const events = host->events();
    ASSERT_EQ(events.size() + lost, Sent);
    for (auto i = std::size_t{0}; i < events.size(); ++i) {
        ASSERT_EQ(progress_number(events[i]), lost + i);
    }
    // The loss is reported once with its full count, not once for each missing event.
    EXPECT_EQ(capture.lines_without_time(),
              (std::vector<std::string>{
                  fmt::format(" WARN corvantile_downloader_lib::state: Event receiver lagged by {} messages\n", lost),
                  ClosedLine}));
}

TEST_F(Forwarding, PacedBurstArrivesWholeAndInOrder)
{
    static auto constexpr Sent = std::size_t{10'000};
    auto runtime = RuntimeThreads{2};
    auto receiver = subscribe();
    // Runs on the worker threads while this thread sends, so the channel is emptied and filled at
    // the same time.
    runtime::spawn_detached(runtime.executor(), desktop::forward_core_events(host, std::move(receiver)), "forwarder");

    for (auto i = std::size_t{0}; i < Sent; ++i) {
        // The difference is the number of events sent but not yet emitted. Waiting while it has
        // reached the capacity keeps the channel from overflowing. It cannot go below zero, since
        // no more can be emitted than were sent.
        while (i - host->event_count() >= types::CoreEventChannelCapacity) {
            std::this_thread::yield();
        }
        channel.tx.send(event::DownloadProgress{DownloadId, i, std::nullopt, 0, std::nullopt});
    }
    // Waits for the last event before closing, so the checks below see the complete run.
    ASSERT_TRUE(host->wait_for_events(Sent));
    channel.close();
    // Stopped before the log is read, so that the forwarder is no longer writing to it.
    runtime.stop();

    auto const events = host->events();
    ASSERT_EQ(events.size(), Sent);
    for (auto i = std::size_t{0}; i < Sent; ++i) {
        ASSERT_EQ(progress_number(events[i]), i);
    }
    // Looks for a lag report in particular, because other lines such as the closing one are
    // allowed.
    for (auto const& line : capture.lines_without_time()) {
        EXPECT_EQ(line.find("lagged"), std::string::npos) << line;
    }
}

} // namespace
} // namespace corvantile::test
