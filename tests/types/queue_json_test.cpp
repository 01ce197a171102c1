/*
 * Pins down the JSON forms of a queue and of the options for one, in both directions. A sample
 * queue and its expected file text serve as the fixed point: the writers must reproduce the text
 * and the reader must give the queue back. Most refusal and rule tests take the sample's direct
 * form, replace or remove members through night_with, and feed the result to the queue reader.
 * Text input goes through a reader of its own, which is stricter about repeated keys than a
 * document that was parsed beforehand.
 */
#include "types/queue_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvantile::test {
namespace {

using nlohmann::json;
using types::PostAction;
using types::PostActionKind;
using types::Queue;
using types::Weekday;

types::UtcTime const NewYear = *types::parse_utc_time("2025-01-01T00:00:00Z");

// Builds a queue with every optional member set except the schedule's stop time, so the written
// forms show both filled values and a null. Changing a value here means changing NightQueueFile
// and the sorted text in the value form test as well.
Queue night_queue()
{
    auto queue = Queue{};
    queue.id = *types::parse_uuid("0f8fad5b-d9cb-469f-a165-70867728950e");
    queue.name = "Night";
    queue.color = "#123456";
    queue.icon = "moon";
    queue.max_concurrent = 2;
    queue.speed_limit = 1'048'576;
    queue.segment_count = 8;
    queue.schedule =
        types::Schedule{true, types::parse_time_of_day("23:00").value(), std::nullopt, {Weekday::Mon, Weekday::Fri}};
    queue.post_action = PostAction::run_command("backup.bat");
    queue.created_at = NewYear;
    return queue;
}

// Compared byte for byte with the writer's output: two spaces per level, one array element per
// line and no line feed after the last brace. The start time given as "23:00" appears with its
// seconds.
auto constexpr NightQueueFile = R"({
  "id": "0f8fad5b-d9cb-469f-a165-70867728950e",
  "name": "Night",
  "color": "#123456",
  "icon": "moon",
  "max_concurrent": 2,
  "speed_limit": 1048576,
  "segment_count": 8,
  "schedule": {
    "enabled": true,
    "start_time": "23:00:00",
    "stop_time": null,
    "days": [
      "mon",
      "fri"
    ]
  },
  "post_action": {
    "runcommand": "backup.bat"
  },
  "created_at": "2025-01-01T00:00:00Z"
})";

TEST(QueueJson, DefaultQueueDirectForm)
{
    // Optional members without a value are written as null, not left out, and the members keep the
    // record's own order instead of the alphabetical one.
    EXPECT_EQ(types::queue_to_json(types::default_queue(NewYear)),
              R"({"id":"00000000-0000-0000-0000-000000000000","name":"Default","color":"#49ab84","icon":null,)"
              R"("max_concurrent":4,"speed_limit":null,"segment_count":null,"schedule":null,"post_action":"none",)"
              R"("created_at":"2025-01-01T00:00:00Z"})");
}

TEST(QueueJson, FileTextIsTheIndentedDirectFormWithoutAFinalLineFeed)
{
    EXPECT_EQ(types::queue_to_file_text(night_queue()), NightQueueFile);
    // Works on a fresh copy of the sample, so clearing the days does not affect the comparisons
    // around it.
    auto const schedule_without_days = [] {
        auto queue = night_queue();
        queue.schedule->days.clear();
        return types::queue_to_file_text(queue);
    }();
    // An empty list stays on one line. The line feed directly after it also shows that no comma
    // follows, because days is the last member of the schedule.
    EXPECT_NE(schedule_without_days.find("\"days\": []\n"), std::string::npos);

    auto const read = types::queue_from_text(NightQueueFile);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, night_queue());
}

TEST(QueueJson, ValueFormSortsTheKeysOfTheQueueAndItsSchedule)
{
    // The value form is a json object, whose default map sorts its keys, so color comes first and
    // the nested schedule begins with days. Arrays keep their order: mon stays before fri.
    EXPECT_EQ(types::queue_to_value(night_queue()).dump(),
              R"({"color":"#123456","created_at":"2025-01-01T00:00:00Z","icon":"moon",)"
              R"("id":"0f8fad5b-d9cb-469f-a165-70867728950e","max_concurrent":2,"name":"Night",)"
              R"("post_action":{"runcommand":"backup.bat"},"schedule":{"days":["mon","fri"],"enabled":true,)"
              R"("start_time":"23:00:00","stop_time":null},"segment_count":8,"speed_limit":1048576})");
}

// The night queue's direct form with members replaced (or removed when given as discarded).
json night_with(json const& changes)
{
    // Starts from the writer's output on each call, so callers get an independent document and
    // need to name only the members they change. The changes must be an object, since its keys
    // select the members.
    auto value = json::parse(types::queue_to_json(night_queue()));
    for (auto const& [key, change] : changes.items()) {
        // Null cannot serve as the sign for removal, because tests also need to store a real null
        // under a key.
        if (change.is_discarded()) {
            value.erase(key);
        } else {
            value[key] = change;
        }
    }
    return value;
}

// Marker for night_with: a member given this value is erased, which lets a test tell a missing key
// from a null one.
json const Absent = json(json::value_t::discarded);

struct ActionCase
{
    json value;
    std::optional<PostAction> action; // nullopt: refused
};

TEST(QueueJson, PostActionWordsAndTheRunCommandObject)
{
    // Words match exactly, including case. The object form needs exactly one key: runcommand takes
    // a string, which may be empty, while none takes null. Hence {"none": null} is accepted, but
    // {"notify": 1}, an empty object and an object with two keys are refused, and so is the bare
    // word runcommand, which lacks its command.
    auto const cases = std::vector<ActionCase>{
        {"notify", PostAction{PostActionKind::Notify, {}}},
        {"hibernate", PostAction{PostActionKind::Hibernate, {}}},
        {{{"runcommand", "backup.bat"}}, PostAction::run_command("backup.bat")},
        {{{"runcommand", ""}}, PostAction::run_command("")},
        {{{"none", nullptr}}, PostAction{}},
        {"runcommand", std::nullopt},
        {"Notify", std::nullopt},
        {"run_command", std::nullopt},
        {{{"run_command", "backup.bat"}}, std::nullopt},
        {{{"runcommand", 5}}, std::nullopt},
        {{{"notify", 1}}, std::nullopt},
        {{{"none", nullptr}, {"notify", nullptr}}, std::nullopt},
        {json::object(), std::nullopt},
        {nullptr, std::nullopt},
        {3, std::nullopt},
    };
    for (auto const& [value, action] : cases) {
        auto const read = types::queue_from_value(night_with({{"post_action", value}}));
        // Stops the test on a mismatch, so the code below reads the result only when it holds a
        // queue.
        ASSERT_EQ(read.has_value(), action.has_value()) << value.dump();
        if (action) {
            EXPECT_EQ(read->post_action, *action) << value.dump();
            // Accepted forms are written back as they came, apart from {"none": null}, which
            // shrinks to the plain word "none".
            EXPECT_EQ(json::parse(types::queue_to_json(*read)).at("post_action"),
                      value.is_object() && value.contains("none") ? json("none") : value);
        }
    }
    auto const unknown = types::queue_from_value(night_with({{"post_action", "run_command"}}));
    EXPECT_EQ(unknown.error().message, "unknown variant `run_command`, expected one of `none`, `shutdown`, `sleep`, "
                                       "`hibernate`, `notify`, `runcommand`");
}

TEST(QueueJson, WeekdaysAreLowerCasedFullyAndWrittenShort)
{
    // Short and full names are accepted in either case. Repeated days are kept in place, so the
    // four inputs give four days, with Monday first and last.
    auto const read = types::queue_from_value(
        night_with({{"schedule", {{"enabled", true}, {"days", {"MON", "Tuesday", "sun", "mon"}}}}}));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->schedule->days, (std::vector{Weekday::Mon, Weekday::Tue, Weekday::Sun, Weekday::Mon}));
    EXPECT_EQ(json::parse(types::queue_to_json(*read)).at("schedule").at("days"), json({"mon", "tue", "sun", "mon"}));

    // The days key must be there, but its list may be empty.
    auto const empty =
        types::queue_from_value(night_with({{"schedule", {{"enabled", false}, {"days", json::array()}}}}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->schedule->days.empty());

    // One unknown day refuses the whole queue, even after a good one. The message shows the
    // lower-cased text, so "Funday" comes back as "funday".
    auto const funday =
        types::queue_from_value(night_with({{"schedule", {{"enabled", true}, {"days", {"mon", "Funday"}}}}}));
    ASSERT_FALSE(funday.has_value());
    EXPECT_EQ(funday.error().message, "Invalid weekday: funday");

    // Full lower-casing turns a capital I with dot into "i" and a combining dot, so this is no Friday.
    auto const dotted =
        types::queue_from_value(night_with({{"schedule", {{"enabled", true}, {"days", {"FR\u0130DAY"}}}}}));
    ASSERT_FALSE(dotted.has_value());
    EXPECT_EQ(dotted.error().message, "Invalid weekday: fri\u0307day");
}

// Pairs a schedule as given with the schedule expected after reading and writing it once.
struct ScheduleCase
{
    json given;
    json written;
};

TEST(QueueJson, ScheduleTimesAreReadLooselyAndWrittenInFull)
{
    // Hours, minutes and seconds may lack a leading zero and the seconds may be left out: "9:05"
    // becomes "09:05:00" and "7:5:3.25" becomes "07:05:03.250". Second 60 survives as a leap
    // second. Missing times are written as null, unknown keys vanish, and the array form takes
    // enabled, start, stop and days in that order.
    auto const cases = std::vector<ScheduleCase>{
        {{{"enabled", true}, {"start_time", "9:05"}, {"days", {"mon"}}},
         {{"enabled", true}, {"start_time", "09:05:00"}, {"stop_time", nullptr}, {"days", {"mon"}}}},
        {{{"enabled", true}, {"start_time", "23:59:60"}, {"stop_time", "7:5:3.25"}, {"days", {"mon"}}},
         {{"enabled", true}, {"start_time", "23:59:60"}, {"stop_time", "07:05:03.250"}, {"days", {"mon"}}}},
        {{{"enabled", false}, {"days", {"sun"}}, {"extra", 1}},
         {{"enabled", false}, {"start_time", nullptr}, {"stop_time", nullptr}, {"days", {"sun"}}}},
        {{true, "7:00", nullptr, {"sat"}},
         {{"enabled", true}, {"start_time", "07:00:00"}, {"stop_time", nullptr}, {"days", {"sat"}}}},
    };
    for (auto const& [given, written] : cases) {
        auto const read = types::queue_from_value(night_with({{"schedule", given}}));
        ASSERT_TRUE(read.has_value()) << given.dump() << ": " << read.error().message;
        // Both sides are compared as documents, so the order of the keys plays no part here.
        EXPECT_EQ(json::parse(types::queue_to_json(*read)).at("schedule"), written) << given.dump();
    }
}

struct ScheduleRejectCase
{
    json given;
    char const* message;
};

TEST(QueueJson, ScheduleRefusals)
{
    // A time can fail in three ways: "24:00" has the right shape but is past the range, "09.05"
    // has a wrong separator, and 900 is not a string at all. The times may be missing, whereas
    // enabled and days are required, and 1 does not count as true.
    auto const cases = std::vector<ScheduleRejectCase>{
        {{{"enabled", true}, {"start_time", "24:00"}, {"days", {"mon"}}}, "input is out of range"},
        {{{"enabled", true}, {"stop_time", "09.05"}, {"days", {"mon"}}}, "input contains invalid characters"},
        {{{"enabled", true}, {"start_time", 900}, {"days", {"mon"}}},
         "invalid type: integer `900`, expected a formatted time string"},
        {{{"enabled", true}, {"start_time", "9:05"}}, "missing field `days`"},
        {{{"days", {"mon"}}}, "missing field `enabled`"},
        {{{"enabled", 1}, {"days", {"mon"}}}, "invalid type: integer `1`, expected a boolean"},
        {{{"enabled", true}, {"days", "mon"}}, R"(invalid type: string "mon", expected a sequence)"},
        {{{"enabled", true}, {"days", {1}}}, "invalid type: integer `1`, expected a string"},
    };
    for (auto const& [given, message] : cases) {
        auto const read = types::queue_from_value(night_with({{"schedule", given}}));
        ASSERT_FALSE(read.has_value()) << given.dump();
        // The queue reader passes the schedule's message on unchanged, without adding where it
        // happened.
        EXPECT_EQ(read.error().message, message) << given.dump();
    }
}

TEST(QueueJson, QueueReaderAppliesRequiredOptionalAndNumberRules)
{
    // These four members may be missing altogether and then hold no value.
    auto const minimal = types::queue_from_value(
        night_with({{"icon", Absent}, {"speed_limit", Absent}, {"segment_count", Absent}, {"schedule", Absent}}));
    ASSERT_TRUE(minimal.has_value());
    EXPECT_FALSE(minimal->icon || minimal->speed_limit || minimal->segment_count || minimal->schedule);

    // Zero is a valid number for the reader, which checks only the type and its range. The unknown
    // key is ignored whatever its value.
    auto const zero = types::queue_from_value(night_with({{"max_concurrent", 0}, {"unknown", {1, 2}}}));
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->max_concurrent, 0U);

    // This is 2^64 - 1, the largest unsigned 64-bit number; it must not pass through a signed or
    // floating type on the way.
    auto const largest = types::queue_from_value(night_with({{"speed_limit", 18446744073709551615ULL}}));
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(*largest->speed_limit, 18446744073709551615ULL);

    // 4294967296 is 2^32, one past the largest u32, and fails by value, as -1 does. 4.0 fails by
    // type although it is a whole number. A missing post_action and a null one are both refused,
    // but with different messages.
    for (auto const& [changes, message] : std::vector<std::pair<json, char const*>>{
             {{{"post_action", Absent}}, "missing field `post_action`"},
             {{{"created_at", Absent}}, "missing field `created_at`"},
             {{{"post_action", nullptr}}, "invalid type: null, expected string or map"},
             {{{"max_concurrent", 4294967296ULL}}, "invalid value: integer `4294967296`, expected u32"},
             {{{"max_concurrent", -1}}, "invalid value: integer `-1`, expected u32"},
             {{{"max_concurrent", 4.0}}, "invalid type: floating point `4.0`, expected u32"},
             {{{"name", nullptr}}, "invalid type: null, expected a string"},
         }) {
        auto const read = types::queue_from_value(night_with(changes));
        ASSERT_FALSE(read.has_value()) << changes.dump();
        EXPECT_EQ(read.error().message, message) << changes.dump();
    }
}

TEST(QueueJson, FileTextRefusesARepeatedKeyThatAParsedDocumentResolves)
{
    auto const text = std::string{R"({"id":"00000000-0000-0000-0000-000000000000","name":"First","color":"#fff",)"
                                  R"("max_concurrent":1,"post_action":"none","created_at":"2025-01-01T00:00:00Z",)"
                                  R"("name":"Second"})"};
    // The text reader sees both name members and refuses the second one.
    auto const from_file = types::queue_from_text(text);
    ASSERT_FALSE(from_file.has_value());
    EXPECT_EQ(from_file.error().message, "duplicate field `name`");

    // Parsing first keeps only the last of the repeated members, so this reader finds a single
    // name and has nothing to refuse.
    auto const from_document = types::queue_from_value(json::parse(text));
    ASSERT_TRUE(from_document.has_value());
    EXPECT_EQ(from_document->name, "Second");

    // The check also covers nested records. The message names only the field, while the error's
    // path says which member it was found in.
    auto const nested = types::queue_from_text(
        R"({"id":"00000000-0000-0000-0000-000000000000","name":"Q","color":"#fff","max_concurrent":1,)"
        R"("post_action":"none","created_at":"2025-01-01T00:00:00Z","schedule":{"enabled":true,"days":[],"enabled":false}})");
    ASSERT_FALSE(nested.has_value());
    EXPECT_EQ(nested.error().message, "duplicate field `enabled`");
    EXPECT_EQ(nested.error().path, "schedule");

    // Keys the record does not know may repeat.
    auto const unknown_twice = types::queue_from_text(
        R"({"id":"00000000-0000-0000-0000-000000000000","name":"Q","color":"#fff","max_concurrent":1,)"
        R"("post_action":"none","created_at":"2025-01-01T00:00:00Z","x":1,"x":2})");
    EXPECT_TRUE(unknown_twice.has_value());
}

TEST(QueueJson, FileTextAllowsOnlyJsonWhiteSpaceAroundTheObject)
{
    auto const file = std::string{NightQueueFile};
    EXPECT_TRUE(types::queue_from_text(" \t\r\n" + file + "\r\n \t").has_value());
    // In turn: a stray letter, a second document, a byte order mark, a form feed and an empty
    // text. Each counts as a syntax error, not as a fault in a member; JSON white space is only
    // space, tab, carriage return and line feed.
    for (auto const& text : {file + "x", file + "{}", "\xEF\xBB\xBF" + file, "\f" + file, std::string{}}) {
        auto const read = types::queue_from_text(text);
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_EQ(read.error().kind, types::ReadErrorKind::Syntax) << text;
    }
}

TEST(QueueJson, OptionsReaderGivesNoneForMissingAndNull)
{
    auto const empty = types::queue_options_from_json(json::object());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, types::QueueOptions{});

    // Unlike the queue reader, which refuses a null post_action, the options reader treats null as
    // not given.
    auto const nulls = types::queue_options_from_json({{"schedule", nullptr}, {"post_action", nullptr}, {"foo", 1}});
    ASSERT_TRUE(nulls.has_value());
    EXPECT_EQ(*nulls, types::QueueOptions{});

    auto const given = types::queue_options_from_json({{"name", "N"},
                                                       {"max_concurrent", 3},
                                                       {"post_action", {{"runcommand", "x"}}},
                                                       {"schedule", {{"enabled", false}, {"days", json::array()}}}});
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->name, "N");
    EXPECT_EQ(given->max_concurrent, 3U);
    EXPECT_EQ(given->post_action, PostAction::run_command("x"));
    EXPECT_EQ(given->schedule, (types::Schedule{false, std::nullopt, std::nullopt, {}}));

    // The array form has eight places. "#abc" is in the second, the color, and "sleep" in the
    // eighth, the post action; the nulls between them leave their options unset.
    auto const positional =
        types::queue_options_from_json({nullptr, "#abc", nullptr, 2, nullptr, nullptr, nullptr, "sleep"});
    ASSERT_TRUE(positional.has_value());
    EXPECT_EQ(positional->color, "#abc");
    EXPECT_EQ(positional->post_action, (PostAction{PostActionKind::Sleep, {}}));

    // Null is accepted for a member but not for the options as a whole. An array must have its
    // full length, and the string "3" is not converted to a number.
    EXPECT_FALSE(types::queue_options_from_json(nullptr).has_value());
    EXPECT_FALSE(types::queue_options_from_json({nullptr, nullptr}).has_value());
    EXPECT_FALSE(types::queue_options_from_json({{"max_concurrent", "3"}}).has_value());
}

TEST(QueueJson, OptionsLogForm)
{
    auto options = types::QueueOptions{};
    options.max_concurrent = 3;
    // The log form names each option, writing None for an unset one and wrapping a set one in
    // Some.
    EXPECT_EQ(types::queue_options_debug(options),
              "QueueOptions { name: None, color: None, icon: None, max_concurrent: Some(3), speed_limit: None, "
              "segment_count: None, schedule: None, post_action: None }");

    options.name = "Say \"hi\"\\\n\t\x01";
    options.speed_limit = 18446744073709551615ULL;
    options.schedule = night_queue().schedule;
    // The single backslash in the command is doubled in the output, just as in the name.
    options.post_action = PostAction::run_command("C:\\run.bat");
    EXPECT_EQ(
        types::queue_options_debug(options),
        R"(QueueOptions { name: Some("Say \"hi\"\\\n\t\u{1}"), color: None, icon: None, max_concurrent: Some(3), )"
        R"(speed_limit: Some(18446744073709551615), segment_count: None, schedule: Some(Schedule { enabled: true, )"
        R"(start_time: Some(23:00:00), stop_time: None, days: [Mon, Fri] }), )"
        R"(post_action: Some(RunCommand("C:\\run.bat")) })");
}

} // namespace
} // namespace corvantile::test
