/*
 * Parses version text into its numbers, pre-release identifiers and build text, and orders two
 * versions by precedence. Parsing cuts the text from the back: first the build part, then the
 * pre-release, so that exactly three numbers must remain. The ordering relies on what parsing
 * guarantees, above all that numeric identifiers carry no leading zeros.
 */
#include "apps/desktop/program/updater/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace corvantile::updater {

namespace {

// The check for empty text is needed because all_of is true for an empty range.
bool is_digits(std::string_view text) noexcept
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) noexcept
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A number without leading zeros that fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) noexcept
{
    // "0" passes but "01" does not, so each value has a single spelling.
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    auto value = std::uint64_t{};
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports an error when the value overflows, so 18446744073709551616 is refused
    // rather than wrapped.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Keeps empty parts: "a..b" gives three and empty text gives one. The callers' checks can
// therefore refuse a stray dot or a bare trailing "-" or "+". The views point into the caller's
// text.
std::vector<std::string_view> split_dots(std::string_view text)
{
    auto parts = std::vector<std::string_view>{};
    for (;;) {
        auto const dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(dot + 1);
    }
}

// Compares digits without converting them: "9" is below "10" because it is shorter, and a numeric
// identifier is below any word, so "10" is below "a".
std::strong_ordering compare_identifiers(std::string const& a, std::string const& b)
{
    auto const a_numeric = is_digits(a);
    auto const b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // Both have no leading zeros, so the longer one is larger; equal lengths compare as text.
        return a.size() != b.size() ? a.size() <=> b.size() : a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

} // namespace

std::optional<Semver> Semver::parse(std::string_view text)
{
    if (text.starts_with('v')) {
        text.remove_prefix(1);
    }
    auto version = Semver{};
    // The build part must be cut off first because it may itself hold dashes: "1.0.0+a-b" has the
    // build "a-b" and no pre-release.
    if (auto const plus = text.find('+'); plus != std::string_view::npos) {
        auto const build = text.substr(plus + 1);
        auto const identifiers = split_dots(build);
        if (!std::all_of(identifiers.begin(), identifiers.end(), is_identifier)) {
            return std::nullopt;
        }
        version.build = std::string{build};
        text = text.substr(0, plus);
    }
    // Only the first dash separates, so "1.0.0-a-b" has the single pre-release identifier "a-b".
    if (auto const dash = text.find('-'); dash != std::string_view::npos) {
        for (auto const identifier : split_dots(text.substr(dash + 1))) {
            if (!is_identifier(identifier) || (is_digits(identifier) && !parse_number(identifier))) {
                return std::nullopt;
            }
            version.pre_release.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }
    auto const numbers = split_dots(text);
    if (numbers.size() != 3) {
        return std::nullopt;
    }
    auto const major = parse_number(numbers[0]);
    auto const minor = parse_number(numbers[1]);
    auto const patch = parse_number(numbers[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering operator<=>(Semver const& a, Semver const& b)
{
    if (auto const numbers = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        numbers != 0) {
        return numbers;
    }
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return a.pre_release.empty() <=> b.pre_release.empty(); // a release ranks above its pre-releases
    }
    // The first differing identifier decides. If the shared ones all match, the count does, so
    // "1.0.0-rc" comes before "1.0.0-rc.1".
    auto const common = std::min(a.pre_release.size(), b.pre_release.size());
    for (auto i = std::size_t{}; i < common; ++i) {
        if (auto const order = compare_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) {
            return order;
        }
    }
    return a.pre_release.size() <=> b.pre_release.size();
}

} // namespace corvantile::updater
