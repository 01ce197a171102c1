/*
 * Parses the filter text into directives and answers whether a level is admitted for a target.
 * parse_log_filter chooses between the parsed list, an empty filter and the fallback;
 * parse_directives splits at commas and gives up at the first bad item. The Filter constructor
 * removes duplicate targets and sorts by specificity, and enabled relies on that order to stop at
 * the first match.
 */
#include "core/log/filter.hpp"

#include "core/log/utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace corvantile::log {
namespace {

struct LevelWord
{
    std::string_view word;
    std::string_view digit;
    LevelFilter level;
};

auto constexpr LevelWords = std::array{
    LevelWord{"off", "0", LevelFilter::Off},     LevelWord{"error", "1", LevelFilter::Error},
    LevelWord{"warn", "2", LevelFilter::Warn},   LevelWord{"info", "3", LevelFilter::Info},
    LevelWord{"debug", "4", LevelFilter::Debug}, LevelWord{"trace", "5", LevelFilter::Trace},
};

[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept
{
    // std::tolower is undefined for negative values other than EOF, hence the casts to unsigned
    // char. Texts of different length compare as unequal.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

[[nodiscard]] std::optional<LevelFilter> parse_level(std::string_view text) noexcept
{
    for (auto const& entry : LevelWords) {
        if (text == entry.digit || equals_ignoring_ascii_case(text, entry.word)) {
            return entry.level;
        }
    }
    return std::nullopt;
}

[[nodiscard]] bool is_target(std::string_view text) noexcept
{
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        // Bytes of multi-byte UTF-8 sequences stand in for non-ASCII word characters.
        return std::isalnum(byte) != 0 || c == '_' || c == ':' || c == '-' || byte >= 0x80;
    });
}

[[nodiscard]] std::optional<Directive> parse_directive(std::string_view text)
{
    // Only the first '=' splits: "a=b=info" leaves "b=info" as the level, which does not parse, so
    // the whole list is refused.
    auto const equals = text.find('=');
    if (equals == std::string_view::npos) {
        // Levels are tried before targets, so a lone "info" or "3" is never taken as a target
        // name.
        if (auto const level = parse_level(text)) {
            return Directive{std::nullopt, *level};
        }
        if (is_target(text)) {
            return Directive{std::string{text}, LevelFilter::Trace};
        }
        return std::nullopt;
    }
    auto const target = text.substr(0, equals);
    auto const level_text = text.substr(equals + 1);
    if (!is_target(target)) {
        return std::nullopt;
    }
    if (level_text.empty()) {
        return Directive{std::string{target}, LevelFilter::Trace};
    }
    if (auto const level = parse_level(level_text)) {
        return Directive{std::string{target}, *level};
    }
    return std::nullopt;
}

// Longer targets first, a bare level last.
[[nodiscard]] std::size_t specificity(Directive const& directive) noexcept
{
    // The added 1 keeps even an empty target, which a directly built Directive can hold, ahead of
    // a bare level.
    return directive.target ? directive.target->size() + 1 : 0;
}

} // namespace

Filter::Filter(std::vector<Directive> directives)
{
    for (auto& directive : directives) {
        // Two missing targets compare equal, so at most one bare level survives: "info,debug"
        // leaves only debug.
        auto const same_target = std::ranges::find(directives_, directive.target, &Directive::target);
        if (same_target != directives_.end()) {
            *same_target = std::move(directive);
        } else {
            directives_.push_back(std::move(directive));
        }
    }
    // Different targets of equal length cannot both be prefixes of one name, so their relative
    // order never affects a decision.
    std::ranges::stable_sort(directives_, std::ranges::greater{}, specificity);
}

bool Filter::enabled(Level level, std::string_view target) const noexcept
{
    for (auto const& directive : directives_) {
        // The first match is final even when it refuses: with "info,core=warn", an info record for
        // "core::x" is rejected by core=warn and never reaches the bare info. The prefix is
        // compared as plain text, so "core" also covers "core_extra".
        if (!directive.target || target.starts_with(*directive.target)) {
            return admits(directive.level, level);
        }
    }
    return false;
}

LevelFilter Filter::max_level() const noexcept
{
    auto most_verbose = LevelFilter::Off;
    for (auto const& directive : directives_) {
        most_verbose = std::max(most_verbose, directive.level);
    }
    return most_verbose;
}

std::optional<std::vector<Directive>> parse_directives(std::string_view text)
{
    auto directives = std::vector<Directive>{};
    while (true) {
        auto const comma = text.find(',');
        // Without a comma the count is npos, and substr takes all the remaining text.
        auto const item = text.substr(0, comma);
        if (!item.empty()) {
            auto directive = parse_directive(item);
            if (!directive) {
                return std::nullopt;
            }
            directives.push_back(std::move(*directive));
        }
        if (comma == std::string_view::npos) {
            return directives;
        }
        text.remove_prefix(comma + 1);
    }
}

Filter parse_log_filter(std::optional<std::string_view> value)
{
    auto const fallback = [] { return Filter{{Directive{std::nullopt, LevelFilter::Info}}}; };
    if (!value || !is_valid_utf8(*value)) {
        return fallback();
    }
    if (value->empty()) {
        return Filter{};
    }
    // A value of "," parses to an empty list, not to a failure, so it admits nothing instead of
    // falling back to info.
    auto directives = parse_directives(*value);
    return directives ? Filter{std::move(*directives)} : fallback();
}

} // namespace corvantile::log
