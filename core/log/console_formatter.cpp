/*
 * Renders a log record as one line of console text and hands it to a writer callback. write stamps
 * the record with the current system time, format_line builds the complete line in a memory
 * buffer, and the writer then receives it in one call. The choice of colour is made at
 * construction and passed to the helpers as a flag, so the styled and the plain form take the same
 * path. Both methods are const and change no member, which leaves the writer as the only thing
 * that concurrent calls share.
 */
#include "core/log/console_formatter.hpp"

#include "core/log/field_text.hpp"

#include <fmt/color.h>
#include <fmt/format.h>

#include <cstdio>
#include <iterator>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvantile::log {
namespace {

using Buffer = fmt::memory_buffer;

[[nodiscard]] fmt::text_style level_style(Level level) noexcept
{
    switch (level) {
    case Level::Error:
        return fmt::fg(fmt::terminal_color::red);
    case Level::Warn:
        return fmt::fg(fmt::terminal_color::yellow);
    case Level::Info:
        return fmt::fg(fmt::terminal_color::green);
    case Level::Debug:
        return fmt::fg(fmt::terminal_color::blue);
    case Level::Trace:
        return fmt::fg(fmt::terminal_color::magenta);
    }
    // A value outside the enumerators ends here; its empty style adds no colour.
    return {};
}

void append_styled(Buffer& out, bool ansi, fmt::text_style style, std::string_view text)
{
    if (ansi) {
        fmt::format_to(std::back_inserter(out), "{}", fmt::styled(text, style));
    } else {
        out.append(text);
    }
}

void append_time(Buffer& out, std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    auto const micros = floor<microseconds>(now);
    // floor rounds towards the past, so the time of day is never negative: one microsecond before
    // 1970 gives the day 1969-12-31 and 23:59:59.999999.
    auto const day = floor<days>(micros);
    auto const date = year_month_day{day};
    auto const time = hh_mm_ss{micros - day};
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                   time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

// The value as the console shows it; `plain` drops the quotes of text (used for the message).
void append_value(Buffer& out, FieldValue const& value, bool plain)
{
    auto const it = std::back_inserter(out);
    std::visit(
        [&](auto const& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, double>) {
                out.append(float_text(v));
            } else if constexpr (std::is_same_v<V, std::string_view>) {
                if (plain) {
                    out.append(v);
                } else {
                    // The debug format of fmt adds the quotes and escapes control characters, so a
                    // line break inside the value shows as \n and does not split the line.
                    fmt::format_to(it, "{:?}", v);
                }
            } else if constexpr (std::is_same_v<V, Bytes>) {
                out.append(bytes_text(v.value));
            } else if constexpr (std::is_same_v<V, ErrorText> || std::is_same_v<V, DebugText>) {
                // Appended without quotes whatever `plain` says, so an error field reads
                // error=text.
                out.append(v.value);
            } else {
                fmt::format_to(it, "{}", v);
            }
        },
        value);
}

} // namespace

ConsoleWriter stdout_writer()
{
    return [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    };
}

ConsoleFormatter::ConsoleFormatter(bool ansi_colours, ConsoleWriter writer)
    : ansi_colours_{ansi_colours}
    , writer_{std::move(writer)}
{}

void ConsoleFormatter::write(Record const& record) const
{
    auto const line = format_line(record, std::chrono::system_clock::now());
    writer_(line);
}

std::string ConsoleFormatter::format_line(Record const& record, std::chrono::system_clock::time_point now) const
{
    auto const ansi = ansi_colours_;
    auto const dim = fmt::text_style{fmt::emphasis::faint};
    auto out = Buffer{};

    if (ansi) {
        // append_styled takes finished text, so the time is rendered into a buffer of its own
        // before it is dimmed.
        auto time = Buffer{};
        append_time(time, now);
        append_styled(out, ansi, dim, {time.data(), time.size()});
    } else {
        append_time(out, now);
    }
    out.push_back(' ');

    auto const level = record.metadata.level;
    // Padding comes before styling, because escape codes added first would count towards the
    // width: "INFO" becomes " INFO", while "ERROR" already fills the five columns.
    auto const padded_level = fmt::format("{:>5}", level_name(level));
    append_styled(out, ansi, level_style(level), padded_level);
    out.push_back(' ');

    append_styled(out, ansi, dim, record.facade_target.value_or(record.metadata.target));
    append_styled(out, ansi, dim, ":");
    out.push_back(' ');

    auto first = true;
    for (auto const& field : record.fields) {
        // Only bridged records hide these fields; an ordinary call may name a field "log.x" and
        // see it printed. Skipping before the separator is written keeps hidden fields from
        // leaving extra spaces.
        if (record.facade_target && field.name.starts_with("log.")) {
            continue;
        }
        if (!first) {
            out.push_back(' ');
        }
        first = false;
        if (field.name == "message") {
            append_value(out, field.value, true);
            continue;
        }
        append_styled(out, ansi, fmt::text_style{fmt::emphasis::italic}, field.name);
        append_styled(out, ansi, dim, "=");
        append_value(out, field.value, false);
    }
    out.push_back('\n');
    return fmt::to_string(out);
}

} // namespace corvantile::log
