#include "core/log/filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace corvantile::test {
namespace {

using log::Level;

struct FilterCase
{
    std::optional<std::string_view> value;
    Level level;
    std::string_view target;
    bool admitted;
};

auto constexpr Engine = std::string_view{"corvantile_core::engine::download_task"};
auto constexpr Storage = std::string_view{"corvantile_core::storage"};
auto constexpr Commands = std::string_view{"corvantile_downloader_lib::commands"};

TEST(LogFilter, AdmitsByLevelAndLongestTargetPrefix)
{
    auto const cases = std::vector<FilterCase>{
        // Unset: info and up for everyone.
        {std::nullopt, Level::Info, Commands, true},
        {std::nullopt, Level::Error, Engine, true},
        {std::nullopt, Level::Debug, Engine, false},
        // Empty: nothing at all.
        {"", Level::Error, Engine, false},
        // A target directive next to a bare level.
        {"corvantile_core=debug,info", Level::Debug, Engine, true},
        {"corvantile_core=debug,info", Level::Trace, Engine, false},
        {"corvantile_core=debug,info", Level::Debug, Commands, false},
        {"corvantile_core=debug,info", Level::Info, Commands, true},
        // Off, in any case.
        {"OFF", Level::Error, Commands, false},
        {"corvantile_core=Off,info", Level::Error, Engine, false},
        // A bare target admits everything from it; a target no directive names is off.
        {"corvantile_core", Level::Trace, Engine, true},
        {"corvantile_core", Level::Error, Commands, false},
        {"corvantile_core::storage=warn", Level::Error, Engine, false},
        // Level words are case-insensitive; digits 0-5 name levels too.
        {"corvantile_core=DeBuG", Level::Debug, Storage, true},
        {"4", Level::Debug, Commands, true},
        {"4", Level::Trace, Commands, false},
        // The longest matching prefix wins, whatever the order.
        {"corvantile_core::engine=trace,corvantile_core=warn", Level::Trace, Engine, true},
        {"corvantile_core::engine=trace,corvantile_core=warn", Level::Info, Storage, false},
        {"corvantile_core::engine=off,corvantile_core=debug,trace", Level::Error, Engine, false},
        {"corvantile_core::engine=off,corvantile_core=debug,trace", Level::Debug, Storage, true},
        {"corvantile_core::engine=off,corvantile_core=debug,trace", Level::Trace, Commands, true},
        // Targets are plain string prefixes.
        {"corvantile_core=debug", Level::Debug, "corvantile_core_extra", true},
        // For one target, the later directive counts.
        {"info,debug", Level::Debug, Commands, true},
        {"corvantile_core=trace,corvantile_core=warn", Level::Info, Storage, false},
        // Empty items are skipped; "target=" means trace.
        {",corvantile_core=debug,,info,", Level::Debug, Storage, true},
        {"corvantile_core=", Level::Trace, Storage, true},
        // Any directive that does not parse makes the whole filter "info".
        {"corvantile_core=verbose", Level::Debug, Storage, false},
        {"corvantile_core=verbose", Level::Info, Storage, true},
        {"corvantile_core=verbose,trace", Level::Debug, Commands, false},
        {"corvantile_core=debug, warn", Level::Debug, Storage, false},
        {"=debug", Level::Info, Commands, true},
        {"corvantile_core=debug=trace", Level::Debug, Storage, false},
        {"corvantile core", Level::Info, Commands, true},
        // Not UTF-8: "info", even for a target it would name.
        {"corvantile_core=trace,\xff", Level::Debug, Storage, false},
        {"corvantile_core=trace,\xff", Level::Info, Storage, true},
    };
    for (auto const& c : cases) {
        auto const filter = log::parse_log_filter(c.value);
        EXPECT_EQ(filter.enabled(c.level, c.target), c.admitted)
            << "CORVANTILE_LOG=" << (c.value ? *c.value : "<unset>") << " level " << log::level_name(c.level)
            << " target " << c.target;
    }
}

TEST(LogFilter, MaxLevelIsTheMostVerboseDirective)
{
    EXPECT_EQ(log::parse_log_filter("corvantile_core=debug,warn").max_level(), log::LevelFilter::Debug);
    EXPECT_EQ(log::parse_log_filter(std::nullopt).max_level(), log::LevelFilter::Info);
    EXPECT_EQ(log::parse_log_filter("").max_level(), log::LevelFilter::Off);
    EXPECT_EQ(log::parse_log_filter("off").max_level(), log::LevelFilter::Off);
}

} // namespace
} // namespace corvantile::test
