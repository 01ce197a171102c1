/*
 * Drives the logging macros from call site to output: the level and target are checked against the
 * current pipeline, then arguments are evaluated and formatted, and the record goes to the console
 * and the sink. Small types with their own formatters make formatting visible or make it fail.
 * Most tests make a captured pipeline current through a scope object, which must end before the
 * capture it refers to, so it is declared after it.
 */
#include "core/log/log.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Counts how often a value is formatted, to show that rejected calls format nothing.
struct Counted
{
    // Points to a counter in the test, because the formatter receives the value as const and could
    // not count in the object itself.
    int* formatted;
};

struct ThrowsWhenFormatted
{};

// A value with no field kind of its own: recorded as its formatted text.
struct QueueRef
{
    int id;
};

} // namespace

// The specialisations stand at global scope because they cannot be declared inside
// corvantile::test, and they come before the first macro call that uses them. The base class
// supplies the parsing of the format specification.
template<>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view>
{
    auto format(Counted const& value, fmt::format_context& ctx) const
    {
        ++*value.formatted;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

template<>
struct fmt::formatter<ThrowsWhenFormatted> : fmt::formatter<std::string_view>
{
    // The return type is spelled out because the body has no return statement, and a deduced type
    // would be void.
    auto format(ThrowsWhenFormatted const&, fmt::format_context&) const -> fmt::format_context::iterator
    {
        throw std::runtime_error{"unformattable"};
    }
};

template<>
struct fmt::formatter<QueueRef> : fmt::formatter<std::string_view>
{
    auto format(QueueRef const& value, fmt::format_context& ctx) const
    {
        // Doubled braces print as single ones, so id 7 gives "Queue { id: 7 }".
        return fmt::format_to(ctx.out(), "Queue {{ id: {} }}", value.id);
    }
};

namespace corvantile::test {
namespace {

auto constexpr Engine = std::string_view{"corvantile_core::engine::download_task"};
auto constexpr Commands = std::string_view{"corvantile_downloader_lib::commands"};

// One call site shared by the tests that change pipelines under it.
void log_debug_from_engine(int attempt)
{
    CV_LOG_DEBUG(Engine, "Retrying download, attempt {}", attempt);
}

TEST(LogMacros, RecordCarriesCallSiteTargetAndRelativeFile)
{
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    ASSERT_TRUE(capture.plug_sink());

    // The macro call must stay on the very next line, or the expected line number no longer
    // matches.
    auto const line = __LINE__ + 1;
    CV_LOG_INFO(Engine, "Starting download {}: {}", 7, "http://example.com/a");

    ASSERT_EQ(capture.events().size(), 1U);
    auto const payload = capture.events()[0].payload;
    EXPECT_EQ(payload["message"], "Starting download 7: http://example.com/a");
    EXPECT_EQ(payload["target"], Engine);
    EXPECT_EQ(payload["module"], Engine);
    EXPECT_EQ(payload["file"], "tests/log/macros_test.cpp");
    EXPECT_EQ(payload["line"], line);
    // Format arguments become part of the message text and do not appear as fields.
    EXPECT_EQ(payload["fields"], nlohmann::json::object());
    EXPECT_EQ(capture.lines_without_time(),
              std::vector<std::string>{
                  " INFO corvantile_core::engine::download_task: Starting download 7: http://example.com/a\n"});
}

TEST(LogMacros, NamedFieldsKeepTheirKinds)
{
    auto capture = LogCapture{"trace"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    ASSERT_TRUE(capture.plug_sink());

    auto const data = std::vector<std::uint8_t>{0x0a, 0xff};
    auto const url = std::string{"http://example.com/a"};
    auto const line = __LINE__ + 1;
    // The call gives no message, so the call-site name stands in, with the line on which the macro
    // starts. Narrower numbers are accepted and 0.25f arrives as "0.25". The expected keys are in
    // sorted order, not in the order written here.
    CV_LOG_TRACE_WITH(Commands, ("bytes", std::uint32_t{1024}, "delta", -3, "ratio", 0.25f, "paused", false, "url", url,
                                 "data", log::bytes(data), "error", std::make_error_code(std::errc::connection_reset),
                                 "id", log::Int128{-1}, "queue", QueueRef{7}));

    ASSERT_EQ(capture.events().size(), 1U);
    auto const payload = capture.events()[0].payload;
    EXPECT_EQ(payload["level"], "debug");
    EXPECT_EQ(payload["message"], fmt::format("event tests/log/macros_test.cpp:{}", line));
    EXPECT_EQ(payload["fields"].dump(),
              R"({"bytes":1024,"data":"[0a ff]","delta":-3,"error":"Connection reset by peer","id":"-1",)"
              R"("paused":false,"queue":"Queue { id: 7 }","ratio":"0.25","url":"http://example.com/a"})");
}

TEST(LogMacros, RejectedCallsEvaluateAndFormatNothing)
{
    auto capture = LogCapture{"corvantile_core=info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    ASSERT_TRUE(capture.plug_sink());

    auto formatted = 0;
    auto evaluated = 0;
    auto const evaluate = [&evaluated] { return ++evaluated; };
    // Rejected by level: Engine matches the directive, but Debug is below info.
    CV_LOG_DEBUG(Engine, "{} {}", Counted{&formatted}, evaluate());
    // Rejected by target: no directive matches Commands, so even Info is off. Neither the fields
    // nor the message arguments may run.
    CV_LOG_INFO_WITH(Commands, ("n", evaluate(), "c", Counted{&formatted}), "{}", Counted{&formatted});
    EXPECT_EQ(formatted, 0);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(capture.events().empty());

    CV_LOG_WARN(Engine, "{}", Counted{&formatted});
    // One formatting serves both the console line and the forwarded payload, since the sink is
    // plugged in here.
    EXPECT_EQ(formatted, 1);
    EXPECT_EQ(capture.lines().size(), 1U);
}

TEST(LogMacros, CallSiteDecisionFollowsTheCurrentPipeline)
{
    // All five calls share one call site, so a decision kept from an earlier pipeline would show
    // up. Attempts 0 and 4 have no pipeline, 1 and 3 meet the quiet one, and only 2 meets the
    // verbose one. When the inner scope ends, the quiet pipeline is current again.
    auto quiet = LogCapture{"info"};
    auto verbose = LogCapture{"corvantile_core::engine=debug"};

    log_debug_from_engine(0); // no pipeline: goes nowhere
    {
        auto const scope = log::ScopedDefault{quiet.pipeline()};
        log_debug_from_engine(1);
        {
            auto const inner = log::ScopedDefault{verbose.pipeline()};
            log_debug_from_engine(2);
        }
        log_debug_from_engine(3);
    }
    log_debug_from_engine(4);

    EXPECT_TRUE(quiet.lines().empty());
    EXPECT_EQ(verbose.lines_without_time(),
              std::vector<std::string>{"DEBUG corvantile_core::engine::download_task: Retrying download, attempt 2\n"});
}

TEST(LogMacros, FormattingFailureDropsTheRecordWithoutThrowing)
{
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};

    // Here the message itself fails to format, and in the next call a field does. In both cases no
    // partial line is written.
    EXPECT_NO_THROW(CV_LOG_ERROR(Engine, "{}", ThrowsWhenFormatted{}));
    EXPECT_NO_THROW(CV_LOG_ERROR_WITH(Engine, ("value", ThrowsWhenFormatted{})));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(LogMacros, ThreadsWriteWholeLinesConcurrently)
{
    static auto constexpr ThreadCount = 4;
    static auto constexpr RecordsPerThread = 200;
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    ASSERT_TRUE(capture.plug_sink());

    auto threads = std::vector<std::jthread>{};
    for (auto t = 0; t < ThreadCount; ++t) {
        // The scope was opened on the main thread, yet these threads log through it, so the
        // current pipeline is shared between threads.
        threads.emplace_back([t] {
            for (auto i = 0; i < RecordsPerThread; ++i) {
                CV_LOG_INFO_WITH(Engine, ("thread", t, "index", i), "record");
            }
        });
    }
    // Destroying a std::jthread joins it, so all records are written before the lines are read.
    threads.clear();

    auto const lines = capture.lines_without_time();
    // 4 threads with 200 records each make 800 lines. Together with the checks on the start and
    // end of each line, this shows that no line was lost, split or merged with another.
    ASSERT_EQ(lines.size(), std::size_t{ThreadCount * RecordsPerThread});
    for (auto const& line : lines) {
        EXPECT_TRUE(line.starts_with(" INFO corvantile_core::engine::download_task: record thread=")) << line;
        EXPECT_TRUE(line.ends_with("\n")) << line;
    }
    EXPECT_EQ(capture.events().size(), lines.size());
}

} // namespace
} // namespace corvantile::test
