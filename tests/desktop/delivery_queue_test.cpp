/*
 * Checks the queue that carries replies and events to the window: when it wakes the receiver, in
 * which order it hands items over, and how it sheds load. Producers push, and the receiver
 * collects with take_all() or take_replies(). When a bound is passed the oldest events go, replies
 * stay, and the next full take ends with a mark holding the number lost. The last test runs
 * several producers against one receiver to show that every event is either received or counted.
 */
#include "apps/desktop/program/bridge/delivery_queue.hpp"

#include "core/log/install.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace corvantile::test {
namespace {

using desktop::host::CommandReply;
using desktop::host::Delivery;
using desktop::host::DeliveryQueue;
using desktop::host::EventDelivery;
using desktop::host::ReplyDelivery;

// The number becomes the payload, so each event can be told apart in the expected batches.
EventDelivery event(int number)
{
    return EventDelivery{"download-progress", std::to_string(number)};
}

// What a take ends with when `count` events were dropped before it.
EventDelivery dropped(int count)
{
    return EventDelivery{"events-dropped", R"({"count":)" + std::to_string(count) + "}"};
}

ReplyDelivery reply(std::uint64_t call)
{
    return ReplyDelivery{call, CommandReply{true, "null"}};
}

// The first push into the empty queue wakes the receiver and the next two join that batch, so the
// count stays at 1. Taking the batch rearms the wake, and event 3 raises it to 2.
TEST(DeliveryQueue, WakesOncePerBatchAndKeepsArrivalOrder)
{
    auto wakes = 0;
    auto queue = DeliveryQueue{[&wakes] { ++wakes; }};

    queue.push_event(event(1));
    queue.push_reply(reply(7));
    queue.push_event(event(2));
    EXPECT_EQ(wakes, 1);

    EXPECT_EQ(queue.take_all(), (std::vector<Delivery>{event(1), reply(7), event(2)}));
    EXPECT_TRUE(queue.take_all().empty());

    queue.push_event(event(3));
    EXPECT_EQ(wakes, 2);
}

// With room for two events, event 3 pushes out event 1 and event 4 pushes out event 2. Replies
// take no room and keep their places, so the batch is reply 1, event 3, reply 2, event 4, then the
// mark for two losses.
TEST(DeliveryQueue, FullQueueDropsOldestEventsButNeverRepliesAndMarksTheDropAfterWhatRemains)
{
    auto capture = LogCapture{"warn"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    // An empty wake callback is accepted. The second argument is the largest number of events
    // held.
    auto queue = DeliveryQueue{{}, 2};

    queue.push_reply(reply(1));
    queue.push_event(event(1));
    queue.push_event(event(2));
    queue.push_event(event(3));
    queue.push_reply(reply(2));
    queue.push_event(event(4));

    EXPECT_EQ(queue.take_all(), (std::vector<Delivery>{reply(1), event(3), reply(2), event(4), dropped(2)}));
    EXPECT_EQ(queue.dropped_events(), 2U);
    EXPECT_EQ(capture.lines_without_time(),
              std::vector<std::string>{
                  " WARN corvantile_downloader_lib::host: Window event delivery lagged by 2 messages\n"});

    // The loss is reported once; a batch without losses logs nothing and is not marked.
    queue.push_event(event(5));
    EXPECT_EQ(queue.take_all(), (std::vector<Delivery>{event(5)}));
    EXPECT_EQ(capture.lines_without_time().size(), 1U);
}

TEST(DeliveryQueue, EventsAreBoundedBySizeTooDroppingTheOldestAndCountingThem)
{
    auto capture = LogCapture{"warn"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    auto queue = DeliveryQueue{{}, 100, 1000};
    // The name counts towards the size too: its one byte plus a payload of bytes - 1 gives exactly
    // the requested size.
    auto const sized = [](char mark, std::size_t bytes) { return EventDelivery{"e", std::string(bytes - 1, mark)}; };

    queue.push_event(sized('a', 400));
    queue.push_reply(reply(1));
    queue.push_event(sized('b', 400));
    queue.push_event(sized('c', 200));
    // 400 + 400 + 200 + 300 is over the bound of 1000. Without "a" the other three come to 900 and
    // fit.
    queue.push_event(sized('d', 300)); // 1,300 bytes: "a" goes
    EXPECT_EQ(queue.take_all(),
              (std::vector<Delivery>{reply(1), sized('b', 400), sized('c', 200), sized('d', 300), dropped(1)}));

    queue.push_event(sized('e', 600));
    queue.push_event(sized('f', 5000)); // larger than the bound alone: waits alone
    queue.push_event(sized('g', 10));   // pushes the large one out
    EXPECT_EQ(queue.take_all(), (std::vector<Delivery>{sized('g', 10), dropped(2)}));
    // The mark counts the losses since the last full take, here "e" and "f", while this total also
    // includes the earlier "a".
    EXPECT_EQ(queue.dropped_events(), 3U);
    EXPECT_EQ(capture.lines_without_time(),
              (std::vector<std::string>{
                  " WARN corvantile_downloader_lib::host: Window event delivery lagged by 1 messages\n",
                  " WARN corvantile_downloader_lib::host: Window event delivery lagged by 2 messages\n"}));
}

TEST(DeliveryQueue, ReplyOnlyTakesLeaveEventsQueuedInOrderAndBounded)
{
    auto wakes = 0;
    auto queue = DeliveryQueue{[&wakes] { ++wakes; }, 2};

    queue.push_event(event(1));
    queue.push_reply(reply(1));
    queue.push_event(event(2));
    EXPECT_EQ(queue.take_replies(), (std::vector<Delivery>{reply(1)}));
    // Two events are still held, but a reply-only take does not show them.
    EXPECT_TRUE(queue.take_replies().empty());

    // The held events still count against the bound, and the next push wakes the window again. The mark of the
    // drop waits with the events for the take that hands them over.
    queue.push_event(event(3));
    EXPECT_EQ(wakes, 2);
    queue.push_reply(reply(2));
    EXPECT_EQ(queue.take_all(), (std::vector<Delivery>{event(2), event(3), reply(2), dropped(1)}));
    EXPECT_EQ(queue.dropped_events(), 1U);
}

TEST(DeliveryQueue, ConcurrentProducersLoseNothingUncounted)
{
    static auto constexpr Producers = 4;
    static auto constexpr EventsEach = 5000;
    auto queue = DeliveryQueue{{}, 64};
    // Each producer lowers this after its last push, so zero means that no more events will come.
    auto running = std::atomic<int>{Producers};

    auto producers = std::vector<std::thread>{};
    for (auto p = 0; p < Producers; ++p) {
        producers.emplace_back([&queue, &running, p] {
            for (auto i = 0; i < EventsEach; ++i) {
                queue.push_event(EventDelivery{std::to_string(p), std::to_string(i)});
            }
            --running;
        });
    }
    auto received = std::size_t{0};
    auto marked = std::size_t{0};
    // Starts at -1 so that number 0 of each producer counts as an advance.
    auto last = std::vector<int>(Producers, -1);
    auto in_order = true;
    auto const drain = [&] {
        for (auto const& delivery : queue.take_all()) {
            auto const& item = std::get<EventDelivery>(delivery);
            if (item.name == "events-dropped") {
                // Reads the digits after the colon in {"count":N}; std::stoul stops at the closing
                // brace.
                marked += std::stoul(item.payload_json.substr(item.payload_json.find(':') + 1));
                continue;
            }
            auto const producer = std::stoi(item.name);
            auto const number = std::stoi(item.payload_json);
            // Numbers from one producer must rise but may skip, since dropped events leave gaps.
            // Order between producers is not checked.
            in_order = in_order && number > last[static_cast<std::size_t>(producer)];
            last[static_cast<std::size_t>(producer)] = number;
            ++received;
        }
    };
    while (running > 0) {
        drain();
    }
    for (auto& producer : producers) {
        producer.join();
    }
    // Events pushed after the loop's last drain may still be queued, so one more take is needed
    // once all producers have been joined.
    drain();

    EXPECT_TRUE(in_order);
    // Received and dropped events must add up to 4 * 5000 = 20000, however the threads interleave.
    EXPECT_EQ(received + queue.dropped_events(), std::size_t{Producers * EventsEach});
    EXPECT_EQ(marked, queue.dropped_events());
}

} // namespace
} // namespace corvantile::test
