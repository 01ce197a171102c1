/*
 * Reads what a response's headers say about its size and byte ranges. Header values pass through
 * visible_header() and numbers through parse_byte_count(), so an absent or malformed value reads
 * as none, or as no range support, rather than as an error. content_range() checks the whole form
 * of its header, while content_range_total() looks only at the total.
 */
#include "core/engine/range_headers.hpp"

#include "core/http/headers.hpp"

#include <limits>

namespace corvantile::engine {

namespace {

std::string_view trim_blanks(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::optional<std::string_view> visible_header(http::Headers const& headers, std::string_view name) noexcept
{
    auto const value = headers.get(name);
    if (!value || !is_visible_ascii(*value)) {
        return std::nullopt;
    }
    return value;
}

bool is_visible_ascii(std::string_view text) noexcept
{
    // Space and tab pass; other control characters, DEL and bytes above 126 do not. Empty text
    // passes, so an empty header value still reaches the callers.
    for (auto const c : text) {
        auto const code = static_cast<unsigned char>(c);
        if (code != '\t' && (code < 32 || code > 126)) {
            return false;
        }
    }
    return true;
}

std::optional<std::uint64_t> parse_byte_count(std::string_view text) noexcept
{
    // One leading plus is tolerated: "+5" reads as 5, while "+" alone gives none.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    auto value = std::uint64_t{0};
    for (auto const c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        auto const digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value never wraps. At 1844674407370955161 a next digit of
        // 5 just fits the 64-bit maximum, and a 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

bool accepts_byte_ranges(http::Headers const& headers) noexcept
{
    auto const value = visible_header(headers, "Accept-Ranges");
    // The match is exact and case-sensitive: "Bytes" or a list of units counts as no support.
    return value && *value == "bytes";
}

std::optional<std::uint64_t> content_length(http::Headers const& headers) noexcept
{
    auto const value = visible_header(headers, "Content-Length");
    return value ? parse_byte_count(*value) : std::nullopt;
}

std::optional<std::uint64_t> content_range_total(http::Headers const& headers) noexcept
{
    auto const value = visible_header(headers, "Content-Range");
    if (!value) {
        return std::nullopt;
    }
    auto const slash = value->rfind('/');
    auto const total = slash == std::string_view::npos ? *value : value->substr(slash + 1);
    return total == "*" ? std::nullopt : parse_byte_count(total);
}

std::optional<ContentRange> content_range(http::Headers const& headers) noexcept
{
    auto const value = visible_header(headers, "Content-Range");
    if (!value) {
        return std::nullopt;
    }
    auto text = trim_blanks(*value);
    auto constexpr Unit = std::string_view{"bytes"};
    // A blank has to follow the unit, so "bytes=0-99/1000" is refused; the size test comes first
    // to keep the index within the text.
    if (!text.starts_with(Unit) || text.size() == Unit.size() ||
        (text[Unit.size()] != ' ' && text[Unit.size()] != '\t')) {
        return std::nullopt;
    }
    text = trim_blanks(text.substr(Unit.size()));
    auto const dash = text.find('-');
    auto const slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) {
        return std::nullopt;
    }
    auto const first = parse_byte_count(text.substr(0, dash));
    auto const last = parse_byte_count(text.substr(dash + 1, slash - dash - 1));
    auto const total_text = text.substr(slash + 1);
    // parse_byte_count() lets a plus through, so it is refused here. Both numbers have parsed by
    // then, which proves that the two indexed characters exist.
    if (!first || !last || *last < *first || text[0] == '+' || text[dash + 1] == '+') {
        return std::nullopt;
    }
    auto range = ContentRange{*first, *last, std::nullopt};
    if (total_text != "*") {
        range.total = total_text.starts_with('+') ? std::nullopt : parse_byte_count(total_text);
        // Positions count from 0, so the last one has to be below the total: "0-99/100" is
        // accepted, "0-99/99" is not.
        if (!range.total || *range.total <= *last) {
            return std::nullopt;
        }
    }
    return range;
}

} // namespace corvantile::engine
