#pragma once

// Filter: decides from level and target whether a record is processed at all.
//
// SYNTAX (the value of CORVANTILE_LOG)
//   Comma-separated directives; empty items are skipped. A directive is
//     level             applies to every target ("info")
//     target=level      applies to targets starting with `target` ("corvantile_core::engine=debug")
//     target            everything from `target` ("corvantile_core", i.e. trace and up)
//   Levels are trace, debug, info, warn, error, off or 0-5 (off..trace), in any case; "target=" means trace.
//   Targets are made of word characters, ':' and '-'.
//
// MATCHING
//   The directive with the longest matching target prefix decides; a bare level is the least specific. Among
//   directives with the same target the later one counts. A target no directive matches is off, which is what
//   happens to every target not named when the list holds only target directives.
//
// FALLBACKS
//   missing, not UTF-8, or any directive unparsable -> "info";  empty -> no directives, nothing is logged.
//
// Thread safety: immutable after construction.

#include "core/log/level.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::log {

static auto constexpr FilterEnvVar = std::string_view{"CORVANTILE_LOG"};

struct Directive
{
    std::optional<std::string> target; // nullopt: applies to every target
    LevelFilter level = LevelFilter::Off;

    bool operator==(Directive const&) const = default;
};

class Filter
{
public:
    // No directives: nothing is admitted.
    Filter() = default;
    explicit Filter(std::vector<Directive> directives);

    [[nodiscard]] bool enabled(Level level, std::string_view target) const noexcept;

    // The most verbose level any directive admits (what a facade with a single level limit may pass on).
    [[nodiscard]] LevelFilter max_level() const noexcept;

    // Most specific first.
    [[nodiscard]] std::vector<Directive> const& directives() const noexcept { return directives_; }

private:
    std::vector<Directive> directives_;
};

// Directives of a non-empty list, or nullopt when any of them does not parse.
[[nodiscard]] std::optional<std::vector<Directive>> parse_directives(std::string_view text);

// The filter for a value of CORVANTILE_LOG (nullopt: the variable is not set), with the fallbacks above.
[[nodiscard]] Filter parse_log_filter(std::optional<std::string_view> value);

} // namespace corvantile::log
