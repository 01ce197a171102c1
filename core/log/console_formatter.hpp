#pragma once

// ConsoleFormatter: one line per admitted record, in the familiar full format
//
//   2025-01-31T08:15:02.123456Z  INFO corvantile_core::engine: Starting download 7 attempt=2 url="http://x/"
//
// FORMAT
//   RFC 3339 UTC time with microseconds, the level right-aligned in five columns, the target and ": ", then the
//   fields in record order: the message as plain text, every other field as name=value (text values quoted and
//   escaped). Fields named "log.*" of bridged facade records are not printed; those records show the facade's
//   own target. With colour: dim time, coloured level, dim target, italic field names.
//
// Thread safety: format_line and write may be called from any thread; the writer must accept concurrent lines.

#include "core/log/record.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace corvantile::log {

// Receives one complete line, newline included, and must write it with a single call.
using ConsoleWriter = std::function<void(std::string_view line)>;

// Writes to the process's standard output and flushes, so that no line waits in a buffer.
[[nodiscard]] ConsoleWriter stdout_writer();

class ConsoleFormatter
{
public:
    ConsoleFormatter(bool ansi_colours, ConsoleWriter writer);

    void write(Record const& record) const;

    [[nodiscard]] std::string format_line(Record const& record, std::chrono::system_clock::time_point now) const;

    [[nodiscard]] bool ansi_colours() const noexcept { return ansi_colours_; }

private:
    bool ansi_colours_;
    ConsoleWriter writer_;
};

} // namespace corvantile::log
