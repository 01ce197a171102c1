#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvantile::http {
class Headers;
}

namespace corvantile::engine {

// Reading the headers that tell a download its size and whether the server serves byte ranges.
//
// RULES
//   A value counts only when it is visible ASCII text (codes 32 to 126, tabs allowed); anything else is treated
//   as missing. A byte count is decimal digits with at most one leading "+"; an empty text, any other character
//   or a value beyond 64 bits is no count. All functions are pure.

[[nodiscard]] bool is_visible_ascii(std::string_view text) noexcept;

// The first value of the header `name` when it counts (visible ASCII), else none.
[[nodiscard]] std::optional<std::string_view> visible_header(http::Headers const& headers,
                                                             std::string_view name) noexcept;

// "123" and "+123" give 123; "", "-1", "1 2", "0x10" and 2^64 give none.
[[nodiscard]] std::optional<std::uint64_t> parse_byte_count(std::string_view text) noexcept;

// The first Accept-Ranges value is exactly "bytes" (so "Bytes", "bytes " and "none" are no).
[[nodiscard]] bool accepts_byte_ranges(http::Headers const& headers) noexcept;

[[nodiscard]] std::optional<std::uint64_t> content_length(http::Headers const& headers) noexcept;

// The total after the last "/" of Content-Range (the whole value when it has none); "*" and anything that is
// no count give none.
[[nodiscard]] std::optional<std::uint64_t> content_range_total(http::Headers const& headers) noexcept;

// A Content-Range of a partial answer: "bytes FIRST-LAST/TOTAL" with LAST >= FIRST, TOTAL a count or "*".
struct ContentRange
{
    std::uint64_t first = 0;
    std::uint64_t last = 0;               // inclusive
    std::optional<std::uint64_t> total{}; // none for "*"

    friend bool operator==(ContentRange const&, ContentRange const&) = default;
};

// None when the header is missing or is not that form (an unsatisfied range "bytes */N" included).
[[nodiscard]] std::optional<ContentRange> content_range(http::Headers const& headers) noexcept;

} // namespace corvantile::engine
