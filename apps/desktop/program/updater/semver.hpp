#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::updater {

// Semver: a release version in the Semantic Versioning 2.0.0 form, ordered by its precedence.
//
// RULES
//   "MAJOR.MINOR.PATCH", each a number without leading zeros, then an optional "-" and pre-release identifiers and
//   an optional "+" and build metadata, both dot-separated and made of [0-9A-Za-z-]. A leading "v" is dropped.
//   Precedence compares the numbers, then ranks a pre-release below its release; pre-release identifiers compare
//   one by one (numbers by value and below words, words by ASCII), and a shorter list that matches so far comes
//   first. Build metadata is kept as text but never counts: "1.0.0+a" and "1.0.0+b" are equal.
//
// Thread safety: a plain value.
struct Semver
{
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::string build;

    // None when the text is not a version (after the leading "v", if any, is dropped).
    [[nodiscard]] static std::optional<Semver> parse(std::string_view text);

    friend std::strong_ordering operator<=>(Semver const& a, Semver const& b);
    friend bool operator==(Semver const& a, Semver const& b) { return (a <=> b) == 0; }
};

} // namespace corvantile::updater
