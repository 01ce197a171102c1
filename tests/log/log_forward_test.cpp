/*
 * Checks how a record becomes the JSON payload sent to the sink, from the conversion of single
 * field values up to a pipeline with a sink plugged in. The payload and visitor tests call the
 * conversion directly and need no pipeline. The fixture tests push records through a captured
 * pipeline and compare what reached the console with what reached the sink, including order, a
 * second sink and failing sinks.
 */
#include "core/log/field_text.hpp"
#include "core/log/log_field_visitor.hpp"
#include "core/log/log_forward_layer.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using log::Field;
using log::Level;

auto constexpr Target = std::string_view{"corvantile_core::engine::manager"};

log::Metadata metadata(Level level)
{
    return log::Metadata{level, Target, "event core/engine/manager.cpp:42", Target, "core/engine/manager.cpp", 42};
}

nlohmann::json payload(Level level, std::vector<Field> const& fields)
{
    auto const meta = metadata(level);
    return log::backend_log_payload(log::Record{meta, fields});
}

TEST(LogForward, PayloadIsByteExactWithSortedKeys)
{
    auto const fields = std::vector<Field>{
        {"message", log::DebugText{"Download finished"}},
        {"ratio", 0.5},
        {"segments", std::int64_t{3}},
    };
    // The whole dump can be compared because nlohmann::json keeps object keys sorted, whatever
    // order the fields came in. The double is sent as a string, the integer as a number.
    EXPECT_EQ(payload(Level::Info, fields).dump(),
              R"({"fields":{"ratio":"0.5","segments":3},"file":"core/engine/manager.cpp","level":"info","line":42,)"
              R"("message":"Download finished","module":"corvantile_core::engine::manager",)"
              R"("target":"corvantile_core::engine::manager"})");
}

TEST(LogForward, LevelNamesFoldTraceIntoDebug)
{
    // The payload has no name for Trace, so both Debug and Trace give "debug".
    auto const expected = std::vector<std::pair<Level, std::string_view>>{
        {Level::Error, "error"}, {Level::Warn, "warn"},   {Level::Info, "info"},
        {Level::Debug, "debug"}, {Level::Trace, "debug"},
    };
    for (auto const& [level, name] : expected) {
        EXPECT_EQ(payload(level, {})["level"], name) << log::level_name(level);
    }
}

TEST(LogForward, WithoutMessageTheCallSiteNameStandsIn)
{
    auto const result = payload(Level::Debug, {{"bytes", std::uint64_t{10}}});
    EXPECT_EQ(result["message"], "event core/engine/manager.cpp:42");
    EXPECT_EQ(result["fields"], (nlohmann::json{{"bytes", 10}}));
}

TEST(LogForward, LaterFieldsOfTheSameNameWin)
{
    // The later value replaces the earlier one even when its kind differs: the number 1 gives way
    // to a string. The message follows the same rule but stays out of the fields.
    auto const result = payload(Level::Info, {
                                                 {"message", log::DebugText{"first"}},
                                                 {"attempt", std::int64_t{1}},
                                                 {"attempt", std::string_view{"second"}},
                                                 {"message", log::DebugText{"second"}},
                                             });
    EXPECT_EQ(result["message"], "second");
    EXPECT_EQ(result["fields"], (nlohmann::json{{"attempt", "second"}}));
}

TEST(LogForward, RecordWithoutLocationHasNullModuleFileAndLine)
{
    auto const meta = log::Metadata{Level::Warn, "log", "log event", {}, {}, {}};
    // The keys must be present with null values. Reading a missing key from a const JSON object is
    // not allowed, so leaving them out would break the checks below.
    auto const result = log::backend_log_payload(log::Record{meta, {}});
    EXPECT_TRUE(result["module"].is_null());
    EXPECT_TRUE(result["file"].is_null());
    EXPECT_TRUE(result["line"].is_null());
    EXPECT_EQ(result["message"], "log event");
}

TEST(LogFieldVisitor, ConvertsEachKind)
{
    auto const bytes = std::array<std::uint8_t, 3>{0x0a, 0xff, 0x00};
    // 2^127 does not fit in a signed 128-bit integer, so 2^126 is negated first and then doubled,
    // which lands exactly on the minimum, -2^127.
    auto const int128_min = -(log::Int128{1} << 126) * 2;
    struct Case
    {
        log::FieldValue value;
        std::string_view json;
    };
    // Integers of 64 bits stay JSON numbers up to both limits, while doubles and 128-bit integers
    // become strings with all their digits. An empty byte range still gives the brackets.
    auto const cases = std::vector<Case>{
        {0.5, R"("0.5")"},
        {1.0, R"("1.0")"},
        {-2.0, R"("-2.0")"},
        {0.1, R"("0.1")"},
        {std::int64_t{-3}, "-3"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {int128_min, R"("-170141183460469231731687303715884105728")"},
        {~log::UInt128{0}, R"("340282366920938463463374607431768211455")"},
        {true, "true"},
        {std::string_view{"a \"quoted\" text"}, R"("a \"quoted\" text")"},
        {log::Bytes{bytes}, R"("[0a ff 00]")"},
        {log::Bytes{}, R"("[]")"},
        {log::ErrorText{"connection reset"}, R"("connection reset")"},
        {log::DebugText{"Queue { id: 7 }"}, R"("Queue { id: 7 }")"},
    };
    for (auto const& c : cases) {
        // A fresh visitor for each case keeps the values of earlier cases out of the result.
        auto visitor = log::LogFieldVisitor{};
        visitor.record(Field{"value", c.value});
        EXPECT_EQ(visitor.fields()["value"].dump(), c.json);
        EXPECT_FALSE(visitor.message().has_value());
    }
}

TEST(LogFieldVisitor, MessageTakesStringsAsTheyAreAndOtherValuesAsJsonText)
{
    struct Case
    {
        log::FieldValue value;
        std::string_view message;
    };
    // A string message gets no added quotes or escapes, and 0.5 gets none either, because doubles
    // are already turned into text.
    auto const cases = std::vector<Case>{
        {std::string_view{"said \"hi\""}, "said \"hi\""},
        {log::DebugText{"formatted 7"}, "formatted 7"},
        {std::int64_t{5}, "5"},
        {false, "false"},
        {0.5, "0.5"},
    };
    for (auto const& c : cases) {
        auto visitor = log::LogFieldVisitor{};
        visitor.record(Field{"message", c.value});
        EXPECT_EQ(visitor.message(), std::optional<std::string>{c.message});
        EXPECT_TRUE(visitor.fields().empty());
    }
}

TEST(LogFieldVisitor, FloatTextIsShortestAndReadsBack)
{
    for (auto const value : {0.5, 1.0, 1e20, 1e15, 1e16, 1.5e-7, 0.1 + 0.2, -0.0, 123456789.125, 5e-324,
                             std::numeric_limits<double>::max()}) {
        auto const text = log::float_text(value);
        // The text must give back exactly the same double, from the smallest subnormal, 5e-324, up
        // to the largest finite value.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        // A point or an exponent marks the text as floating-point, so 1.0 cannot be taken for the
        // integer 1.
        EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
    // This sum needs all 17 significant digits. With fewer it would read back as a neighbouring
    // double.
    EXPECT_EQ(log::float_text(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(log::float_text(1e15), "1000000000000000.0");
    // Infinity and NaN are kept out of the loop: their texts have neither a point nor an "e", and
    // NaN does not compare equal to itself.
    EXPECT_EQ(log::float_text(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(log::float_text(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

class LogForwardSink : public ::testing::Test
{
protected:
    // Hands the record straight to the captured pipeline, so these tests need no current pipeline
    // and no logging macro.
    void forward(std::string_view message)
    {
        auto const meta = metadata(Level::Info);
        auto const fields = std::array{Field{"message", log::DebugText{std::string{message}}}};
        capture_.pipeline().forward_log_event(log::Record{meta, fields});
    }

    [[nodiscard]] std::vector<std::string> forwarded_messages() const
    {
        auto messages = std::vector<std::string>{};
        for (auto const& event : capture_.events()) {
            // A wrong event name is reported as a failure here, but the messages are still
            // collected for the caller to compare.
            EXPECT_EQ(event.name, "backend-log");
            messages.push_back(event.payload["message"]);
        }
        return messages;
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with an empty sink
    // slot and no captured lines.
    LogCapture capture_{"info"};
};

TEST_F(LogForwardSink, RecordsBeforeTheSinkArePrintedButNeverForwarded)
{
    forward("before");
    ASSERT_TRUE(capture_.plug_sink());
    forward("after");

    EXPECT_EQ(capture_.lines().size(), 2U);
    EXPECT_EQ(forwarded_messages(), std::vector<std::string>{"after"});
}

TEST_F(LogForwardSink, ConsoleWritesBeforeForwarding)
{
    ASSERT_TRUE(capture_.plug_sink());
    forward("one");
    forward("two");
    // Each entry is the number of console lines already written when the sink was called.
    // Forwarding first would give 0 and 1 instead.
    EXPECT_EQ(capture_.lines_when_forwarded(), (std::vector<std::size_t>{1, 2}));
}

TEST_F(LogForwardSink, SlotIsSetOnce)
{
    ASSERT_TRUE(capture_.plug_sink());
    auto second_called = false;
    // The refused sink is not kept, and the first one goes on receiving records.
    EXPECT_FALSE(capture_.pipeline().set_forward_sink([&second_called](std::string_view, nlohmann::json const&) {
        second_called = true;
        return true;
    }));
    forward("x");
    EXPECT_FALSE(second_called);
    EXPECT_EQ(forwarded_messages(), std::vector<std::string>{"x"});
}

TEST_F(LogForwardSink, FailedEmitsAreDroppedSilently)
{
    auto calls = 0;
    // The first call throws and the second returns false. Neither failure reaches the logging
    // caller, the sink is tried again after the exception, and both console lines are still
    // written.
    ASSERT_TRUE(capture_.pipeline().set_forward_sink([&calls](std::string_view, nlohmann::json const&) -> bool {
        if (++calls == 1) {
            throw std::runtime_error{"no web view"};
        }
        return false;
    }));
    forward("one");
    forward("two");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(capture_.lines().size(), 2U);
}

} // namespace
} // namespace corvantile::test
