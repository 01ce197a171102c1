/*
 * Checks the traffic between a page and the host program in both directions. Incoming text goes
 * through read_page_message, which yields a call, a ready notice, a refusal that can be answered,
 * or an error. Outgoing events and replies are pushed into a PageDelivery, moved into a batch by
 * collect and handed over by take_batch; events wait there until page_ready, and new_document
 * starts the waiting again. DocumentGate decides which delivery requests are answered. Tests that
 * expect warnings install a LogCapture as the default log and compare its lines.
 */
#include "apps/desktop/program/bridge/document_gate.hpp"
#include "apps/desktop/program/bridge/page_delivery.hpp"
#include "apps/desktop/program/bridge/page_message.hpp"

#include "core/log/excerpt.hpp"
#include "core/log/install.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using desktop::host::CommandReply;
using desktop::host::DeliveryRequestVerdict;
using desktop::host::DocumentGate;
using desktop::host::EventDelivery;
using desktop::host::PageCall;
using desktop::host::PageDelivery;
using desktop::host::PageMessage;
using desktop::host::PageReady;
using desktop::host::PageRefusal;
using desktop::host::ReplyDelivery;
using nlohmann::json;

// The table separates three outcomes: a message that reads, a broken call that still carries a
// usable id and so becomes a PageRefusal with that id, and text without such an id, which is an
// error because no call could be answered.
TEST(PageMessage, ReadsCallsAndReadyAndNamesWhatIsMalformed)
{
    struct Case
    {
        std::string text;
        std::optional<PageMessage> message; // none: malformed
    };
    // Builds `depth` arrays inside each other, so nested(2) is "[[]]". The message object and its
    // args object count as levels too: nested(62) inside args reaches 64 and is accepted, while
    // nested(63) reaches 65 and is refused.
    auto const nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Key order matters in some rows: with args ahead of cmd and id, the refusal must still name
    // the command and carry the id, so reading has to go on past the part that nests too deep. The
    // bare nested(100'000) has no id at all and is therefore malformed, not refused.
    auto const cases = std::vector<Case>{
        {R"({"id":7,"cmd":"get_settings","args":{"a":[1,"x"]}})", PageCall{7, "get_settings", R"({"a":[1,"x"]})"}},
        {R"({"id":0,"cmd":"host:window.show"})", PageCall{0, "host:window.show", "{}"}},
        {R"({"ready":true})", PageReady{}},
        {R"({"ready":false})", std::nullopt},
        {R"({"ready":true,"id":1})", std::nullopt},
        {R"({"id":-1,"cmd":"x"})", std::nullopt},
        {R"({"id":1.5,"cmd":"x"})", std::nullopt},
        {R"({"id":"1","cmd":"x"})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"({"id":1,)", std::nullopt},
        {nested(100'000), std::nullopt},
        // A payload that is not an object counts as an object without members.
        {R"({"id":1,"cmd":"x","args":[1]})", PageCall{1, "x", "{}"}},
        {R"({"id":1,"cmd":"x","args":null})", PageCall{1, "x", "{}"}},
        {R"({"id":1,"cmd":"get_settings","args":"a string"})", PageCall{1, "get_settings", "{}"}},
        // Whatever else is wrong, a call with an id is answered.
        {R"({"id":1,"cmd":""})", PageRefusal{1, "The call names no command"}},
        {R"({"id":2})", PageRefusal{2, "The call names no command"}},
        {R"({"id":3,"cmd":["x"]})", PageRefusal{3, "The call names no command"}},
        {R"({"id":4,"cmd":"x","args":{"a":)" + nested(62) + "}}", PageCall{4, "x", R"({"a":)" + nested(62) + "}"}},
        {R"({"id":5,"cmd":"host:tray.create","args":{"id":"t","menu":)" + nested(63) + "}}",
         PageRefusal{5, "invalid args `menu` for command `host:tray.create`: arrays and objects nest deeper than 64"}},
        {R"({"args":{"menu":)" + nested(100'000) + R"(},"cmd":"host:tray.set_menu","id":6})",
         PageRefusal{6,
                     "invalid args `menu` for command `host:tray.set_menu`: arrays and objects nest deeper than 64"}},
        {R"({"id":7,"cmd":"x","extra":)" + nested(100) + "}",
         PageRefusal{7, "The call to x nests arrays and objects deeper than 64"}},
        {R"({"id":8,"args":{"a":)" + nested(100) + "}}", PageRefusal{8, "The call names no command"}},
    };
    for (auto const& [text, expected] : cases) {
        // The deepest samples run to more than 200,000 characters, so a failure prints what
        // log::excerpt makes of the text instead of the text itself.
        auto const shown = log::excerpt(text);
        auto const read = desktop::host::read_page_message(text);
        if (expected) {
            // ASSERT stops here on an error, because the next line dereferences the result.
            ASSERT_TRUE(read) << shown << ": " << read.error().message;
            EXPECT_EQ(*read, *expected) << shown;
        } else {
            ASSERT_FALSE(read) << shown;
            EXPECT_FALSE(read.error().message.empty()) << shown;
        }
    }
}

EventDelivery event(int number)
{
    // The decimal text of a number is valid JSON as it stands, so event(3) arrives with the
    // payload 3, a number and not a string.
    return EventDelivery{"download-progress", std::to_string(number)};
}

// `document` is the number of the document whose call is answered, counted from 0. A successful
// reply carries JSON text that is embedded as a value, while a failed one carries plain text that
// has to become a JSON string; the quotes in it show whether it is escaped.
ReplyDelivery reply(std::uint64_t call, std::uint64_t document, bool ok = true)
{
    return ReplyDelivery{call, ok ? CommandReply{true, R"({"n":1})"} : CommandReply{false, "Download \"x\" not found"},
                         document};
}

// Does one full round, collecting what may go out and taking it as the page would. Parsing the
// batch makes the comparisons independent of spacing and key order, and throws if the batch is not
// valid JSON.
json collected(PageDelivery& delivery)
{
    delivery.collect();
    return json::parse(delivery.take_batch());
}

TEST(PageDelivery, EventsWaitForReadyWhileRepliesPass)
{
    // Counts calls of the wake function that PageDelivery is given.
    auto wakes = 0;
    auto delivery = PageDelivery{[&wakes] { ++wakes; }};

    delivery.push_event(event(1));
    delivery.push_reply(reply(4, 0, false));
    delivery.push_event(event(2));
    // The reply was pushed between two events, yet it goes out alone: before page_ready, events
    // are held back and do not block the replies behind them.
    EXPECT_EQ(collected(delivery), json::parse(R"([{"id":4,"ok":false,"value":"Download \"x\" not found"}])"));
    // Two events are still held at this point, but held events do not make a batch, so collect
    // answers false.
    EXPECT_FALSE(delivery.collect());

    delivery.push_reply(reply(5, 0));
    delivery.page_ready();
    // Once the page is ready everything goes out in the order it was pushed: events 1 and 2 were
    // held since before reply 5, so they come first.
    EXPECT_EQ(collected(delivery), json::parse(R"([{"event":"download-progress","payload":1},
                                                   {"event":"download-progress","payload":2},
                                                   {"id":5,"ok":true,"value":{"n":1}}])"));
    // Four pushes and one page_ready add up to two wakes, so pushes that come before the next
    // collect do not each cost a wake.
    EXPECT_EQ(wakes, 2);
}

TEST(PageDelivery, HeldEventsAreBoundedWithOneWarningThatCountsTheLoss)
{
    auto capture = LogCapture{"warn"};
    // Declared after the capture, so it is destroyed first and the default log stops using the
    // pipeline before the capture goes away.
    auto const scope = log::ScopedDefault{capture.pipeline()};
    // The second argument bounds the held events to 3, and the empty first one means there is
    // nobody to wake.
    auto delivery = PageDelivery{{}, 3};

    for (auto i = 1; i <= 5; ++i) {
        delivery.push_event(event(i));
        delivery.collect(); // turns of the main loop before the page is ready
    }
    delivery.page_ready();
    // Of the events 1 to 5 the oldest two are dropped, leaving 3, 4 and 5. The fourth entry is the
    // events-dropped notice with count 2, placed after the events that survived.
    auto const batch = collected(delivery);
    ASSERT_EQ(batch.size(), 4U);
    EXPECT_EQ(batch[0]["payload"], 3);
    EXPECT_EQ(batch[2]["payload"], 5);
    EXPECT_EQ(batch[3], json::parse(R"({"event":"events-dropped","payload":{"count":2}})"));
    // Two losses at separate pushes still give a single warning, which carries the total.
    EXPECT_EQ(capture.lines_without_time(),
              std::vector<std::string>{
                  " WARN corvantile_downloader_lib::host: Window event delivery lagged by 2 messages\n"});
}

// A page busy with a batch does not ask for the next one: the main loop's turns in between must not pile
// everything up in the batch, past the queue's bound.
TEST(PageDelivery, WhileThePageHasNotAskedNewEventsWaitInTheBoundedQueue)
{
    auto capture = LogCapture{"warn"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    // With a bound of 2, event 1 leaves the queue for the batch at the first collect. Events 2 to
    // 5 then compete for two places, so 2 and 3 are lost and 4 and 5 stay.
    auto delivery = PageDelivery{{}, 2};
    delivery.page_ready();
    delivery.push_event(event(1));
    EXPECT_TRUE(delivery.collect());
    for (auto i = 2; i <= 5; ++i) {
        delivery.push_event(event(i));
        // The result is true because the untaken batch with event 1 is still there, not because
        // the new event joined it.
        EXPECT_TRUE(delivery.collect()); // turns of the main loop while the page handles its batch
    }
    delivery.push_reply(reply(8, 0));
    // Taken without a collect first, so this shows the batch exactly as it stood: had the turns
    // above added to it, events 2 to 5 would appear here.
    EXPECT_EQ(json::parse(delivery.take_batch()), json::parse(R"([{"event":"download-progress","payload":1}])"));
    // The reply is delivered although the queue was full when it came, and only the two lost
    // events are counted. The notice closes the batch, even after the reply.
    EXPECT_EQ(collected(delivery), json::parse(R"([{"event":"download-progress","payload":4},
                                                   {"event":"download-progress","payload":5},
                                                   {"id":8,"ok":true,"value":{"n":1}},
                                                   {"event":"events-dropped","payload":{"count":2}}])"));
    EXPECT_EQ(capture.lines_without_time(),
              std::vector<std::string>{
                  " WARN corvantile_downloader_lib::host: Window event delivery lagged by 2 messages\n"});
}

TEST(PageDelivery, NewDocumentWaitsAgainAndDropsTheOldPagesReplies)
{
    auto delivery = PageDelivery{{}};
    delivery.page_ready();
    delivery.push_event(event(1));
    delivery.push_reply(reply(1, 0));
    EXPECT_TRUE(delivery.collect()); // collected for the old page, never taken by it

    delivery.new_document();
    // The first document has number 0, so the first replacement makes it 1. Replies pushed from
    // here on are matched against this number.
    EXPECT_EQ(delivery.document(), 1U);
    EXPECT_FALSE(delivery.page_is_ready());
    // The batch held event 1 and reply 1 for the old page; both are discarded with it, and neither
    // shows up in the rounds below.
    EXPECT_FALSE(delivery.has_batch());

    delivery.push_reply(reply(2, 0)); // answers a call of the old page
    delivery.push_event(event(2));
    delivery.push_reply(reply(1, 1)); // the new page's own call, with an id the old page used too
    // Reply 2 is dropped for its document number 0, event 2 waits for the new page to be ready,
    // and only the reply marked with document 1 goes out. The call id alone could not tell the two
    // pages apart, as both used id 1.
    EXPECT_EQ(collected(delivery), json::parse(R"([{"id":1,"ok":true,"value":{"n":1}}])"));

    delivery.page_ready();
    EXPECT_EQ(collected(delivery), json::parse(R"([{"event":"download-progress","payload":2}])"));
}

TEST(PageDelivery, EventNamesAndErrorTextsAreEscapedAndFailuresLoggedOncePerDocument)
{
    auto capture = LogCapture{"warn"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    auto delivery = PageDelivery{{}};
    delivery.page_ready();
    // The event name holds a quote and a line break, which would break the batch's JSON if it were
    // pasted in unescaped. The payload is JSON text already.
    delivery.push_event(EventDelivery{"odd\"name\n", "null"});
    delivery.push_reply(ReplyDelivery{9, CommandReply{false, "line\nbreak \xff"}, 0});
    auto const batch = collected(delivery);
    EXPECT_EQ(batch[0]["event"], "odd\"name\n");
    // The byte 0xFF can't occur in UTF-8, so it is replaced by U+FFFD, whose UTF-8 form is the
    // three bytes EF BF BD; the line break comes through unchanged.
    EXPECT_EQ(batch[1]["value"], "line\nbreak \xEF\xBF\xBD");

    delivery.delivery_failed("TypeError: x is not a function");
    // The same document fails a second time and adds no line. After new_document the next failure
    // is logged again, which gives two lines for three failures.
    delivery.delivery_failed("TypeError: x is not a function");
    delivery.new_document();
    delivery.delivery_failed("SyntaxError");
    EXPECT_EQ(capture.lines_without_time(),
              (std::vector<std::string>{
                  " WARN corvantile_downloader_lib::host: The page failed to take a delivery: TypeError: x is not a "
                  "function\n",
                  " WARN corvantile_downloader_lib::host: The page failed to take a delivery: SyntaxError\n"}));
}

// Page script can post to the bridge's handlers too: a start of its own must not make the program take the live
// page for a replaced one (every later call would go unanswered), while each document the view commits starts.
TEST(DocumentGate, StartsOnlyCommittedDocumentsAndRefusesForgedRequestsLoggingOncePerDocument)
{
    auto capture = LogCapture{"warn"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    using enum DeliveryRequestVerdict;
    // One turn in the gate's life: either a commit by the view, or a request with its token, its
    // start flag and the verdict expected for it.
    struct Step
    {
        char const* what;
        char const* token; // nullptr: the view commits a new document
        bool start = false;
        DeliveryRequestVerdict verdict = Answer;
    };
    // The steps run in order on one gate, so each verdict depends on those before it. A commit
    // allows one start, and that start's token becomes the one that is answered. Until it comes,
    // the old token stays good: after the reload page-1 is still answered, and it is refused once
    // page-2 has started.
    auto const steps = std::vector<Step>{
        {"the first document starts", "page-1", true, NewDocument},
        {"and is answered", "page-1", false, Answer},
        {"a forged start", "forged", true, Refuse},
        {"a forged start with the page's own token", "page-1", true, Refuse},
        {"a forged request", "forged", false, Refuse},
        {"a request without a token", "", false, Refuse},
        {"the page is still answered", "page-1", false, Answer},
        {"a reload", nullptr},
        {"the old page asks before the new one starts", "page-1", false, Answer},
        {"the new document starts", "page-2", true, NewDocument},
        {"the replaced page's script asks once more", "page-1", false, Refuse},
        {"a second start of the new document", "page-3", true, Refuse},
        {"the new page is answered", "page-2", false, Answer},
    };
    // A fresh gate accepts a start without a commit before it, as the first step shows.
    auto gate = DocumentGate{};
    for (auto const& step : steps) {
        if (step.token == nullptr) {
            gate.document_committed();
            continue;
        }
        EXPECT_EQ(gate.admit(step.token, step.start), step.verdict) << step.what;
    }
    auto const refused = std::string{" WARN corvantile_downloader_lib::host: Refused a delivery request of the page "
                                     "with a start no new document announced (later ones of this document are not "
                                     "logged)\n"};
    // Six steps are refused, four before the reload and two after the new document has started,
    // yet two lines are expected: one for each document.
    EXPECT_EQ(capture.lines_without_time(), (std::vector<std::string>{refused, refused}));
}

} // namespace
} // namespace corvantile::test
