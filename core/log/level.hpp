#pragma once

#include <cstdint>
#include <string_view>

namespace corvantile::log {

// Severity of a record, most severe first; a larger value is more verbose.
enum class Level : std::uint8_t
{
    Error = 1,
    Warn = 2,
    Info = 3,
    Debug = 4,
    Trace = 5
};

// The most verbose level a filter directive admits; Off admits nothing.
enum class LevelFilter : std::uint8_t
{
    Off = 0,
    Error = 1,
    Warn = 2,
    Info = 3,
    Debug = 4,
    Trace = 5
};

[[nodiscard]] constexpr bool admits(LevelFilter filter, Level level) noexcept
{
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

// Upper-case name as the console shows it ("TRACE", "INFO", ...).
[[nodiscard]] constexpr std::string_view level_name(Level level) noexcept
{
    switch (level) {
    case Level::Error:
        return "ERROR";
    case Level::Warn:
        return "WARN";
    case Level::Info:
        return "INFO";
    case Level::Debug:
        return "DEBUG";
    case Level::Trace:
        return "TRACE";
    }
    return "TRACE";
}

} // namespace corvantile::log
