/*
 * Checks the exact text of console lines. A record with fixed metadata and a fixed time is
 * rendered and compared whole, with and without colour codes. The helpers build the metadata and
 * run a formatter whose writer callback discards its input, so the returned string is the only
 * output examined. The last test goes through a whole pipeline instead and changes the process
 * environment to see when NO_COLOR takes effect.
 */
#include "core/log/console_formatter.hpp"
#include "core/log/pipeline.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;
using log::Field;
using log::Level;

// 2025-01-31T08:15:02.123456789Z: the nanoseconds show that the time is cut to microseconds, not rounded.
auto const SampleTime =
    std::chrono::sys_days{std::chrono::year{2025} / std::chrono::January / 31} + 8h + 15min + 2s + 123456789ns;

auto constexpr Target = std::string_view{"corvantile_core::engine"};

log::Metadata metadata(Level level)
{
    return log::Metadata{level, Target, "event core/engine/manager.cpp:42", Target, "core/engine/manager.cpp", 42};
}

std::string format(bool ansi, log::Record const& record)
{
    return log::ConsoleFormatter{ansi, [](std::string_view) {}}.format_line(record, SampleTime);
}

TEST(LogConsole, WritesTheFullFormatWithFieldsInRecordOrder)
{
    // Bytes print as two lower-case hex digits each, so 0x0a keeps its leading zero: the pair
    // gives [0a ff].
    auto const bytes = std::array<std::uint8_t, 2>{0x0a, 0xff};
    // The message prints bare after the target. The plain string is quoted and escaped, while
    // debug and error text are not, and 3.0 keeps its ".0" so that it still reads as a
    // floating-point value.
    auto const fields = std::vector<Field>{
        {"message", log::DebugText{"Starting download 7"}},
        {"attempt", std::int64_t{2}},
        {"url", std::string_view{"http://x/\"q\""}},
        {"ratio", 0.5},
        {"whole", 3.0},
        {"ok", true},
        {"data", log::Bytes{bytes}},
        {"error", log::ErrorText{"connection reset"}},
    };
    auto const meta = metadata(Level::Info);
    EXPECT_EQ(format(false, log::Record{meta, fields}),
              "2025-01-31T08:15:02.123456Z  INFO corvantile_core::engine: Starting download 7 attempt=2 "
              "url=\"http://x/\\\"q\\\"\" ratio=0.5 whole=3.0 ok=true data=[0a ff] error=connection reset\n");
}

TEST(LogConsole, PadsLevelsToFiveColumnsAndPrintsFieldsWithoutMessage)
{
    auto const fields = std::vector<Field>{{"bytes", std::uint64_t{1024}}};
    // Short names are padded on the left, so the target starts in the same column at each level.
    auto const expected = std::vector<std::pair<Level, std::string_view>>{
        {Level::Trace, "TRACE"}, {Level::Debug, "DEBUG"}, {Level::Info, " INFO"},
        {Level::Warn, " WARN"},  {Level::Error, "ERROR"},
    };
    for (auto const& [level, column] : expected) {
        auto const meta = metadata(level);
        EXPECT_EQ(format(false, log::Record{meta, fields}),
                  fmt::format("2025-01-31T08:15:02.123456Z {} corvantile_core::engine: bytes=1024\n", column));
    }
}

TEST(LogConsole, ColoursTimeLevelTargetAndFieldNames)
{
    auto const fields = std::vector<Field>{{"message", log::DebugText{"hello"}}, {"attempt", std::int64_t{2}}};
    auto const meta = metadata(Level::Warn);
    // The padding space lies inside the yellow of the level (" WARN"), and the colon and equals
    // sign get dim codes of their own. The message and the field value stay uncoloured.
    EXPECT_EQ(format(true, log::Record{meta, fields}),
              "\x1b[2m2025-01-31T08:15:02.123456Z\x1b[0m \x1b[33m WARN\x1b[0m "
              "\x1b[2mcorvantile_core::engine\x1b[0m\x1b[2m:\x1b[0m hello \x1b[3mattempt\x1b[0m\x1b[2m=\x1b[0m2\n");
}

TEST(LogConsole, ColourIsOffOnlyForANonEmptyNoColor)
{
    EXPECT_TRUE(log::ansi_colours_for_no_color(std::nullopt));
    EXPECT_TRUE(log::ansi_colours_for_no_color(""));
    // A byte that is not valid UTF-8 leaves colours on, just as an unset variable does.
    EXPECT_TRUE(log::ansi_colours_for_no_color("\xff"));
    EXPECT_FALSE(log::ansi_colours_for_no_color("1"));
    // The value is not read as a boolean: "false" is non-empty, so it turns colours off like "1".
    EXPECT_FALSE(log::ansi_colours_for_no_color("false"));
}

// The environment is read when the pipeline is built, and only then.
TEST(LogConsole, PipelineFromEnvironmentReadsNoColorOnce)
{
    auto lines = std::vector<std::string>{};
    auto const writer = [&lines](std::string_view line) { lines.emplace_back(line); };
    auto const meta = metadata(Level::Info);
    auto const fields = std::array{Field{"message", log::DebugText{"x"}}};

    ::setenv("NO_COLOR", "1", 1);
    ::unsetenv("CORVANTILE_LOG");
    // Built while NO_COLOR is "1" but used after it has become empty. If the variable were read
    // for each record, this pipeline's line would contain escape codes. CORVANTILE_LOG is unset
    // first so that a value from the caller's environment cannot filter out the Info records.
    auto const plain = log::Pipeline::from_environment(writer);
    ::setenv("NO_COLOR", "", 1);
    plain->forward_log_event(log::Record{meta, fields});
    auto const coloured = log::Pipeline::from_environment(writer);
    ::unsetenv("NO_COLOR");
    coloured->forward_log_event(log::Record{meta, fields});

    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].find('\x1b'), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\x1b[32m INFO\x1b[0m"), std::string::npos) << lines[1];
}

} // namespace
} // namespace corvantile::test
