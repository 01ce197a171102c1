/*
 * Turns a Range header and a body size into a whole, partial or unsatisfiable answer. Unit and
 * syntax are checked first, and a failure there gives Whole; the positions are then compared with
 * the body size, which decides between Partial and Unsatisfiable.
 */
#include "tests/support/http_test_server_ranges.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace corvantile::test {
namespace {

std::string_view trim(std::string_view text) noexcept
{
    auto const is_space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Digits only: from_chars alone would accept a leading '-'.
std::optional<std::uint64_t> parse_number(std::string_view text) noexcept
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    auto value = std::uint64_t{};
    // A number above 2^64 - 1 yields no value, so its range counts as malformed and is ignored.
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

static auto constexpr BytesUnit = std::string_view{"bytes="};

bool starts_with_bytes_unit(std::string_view text) noexcept
{
    if (text.size() < BytesUnit.size()) {
        return false;
    }
    return std::equal(BytesUnit.begin(), BytesUnit.end(), text.begin(),
                      [](char expected, char c) { return expected == std::tolower(static_cast<unsigned char>(c)); });
}

} // namespace

RangeAnswer answer_range(std::string_view header, std::uint64_t body_size) noexcept
{
    static auto constexpr Whole = RangeAnswer{};
    static auto constexpr Unsatisfiable = RangeAnswer{.kind = RangeAnswer::Kind::Unsatisfiable};

    header = trim(header);
    if (!starts_with_bytes_unit(header)) {
        return Whole;
    }
    auto const spec = trim(header.substr(BytesUnit.size()));
    // Splits at the first dash: "-200" leaves the first part empty, and "5--3" leaves "-3" as the
    // last part, which is not a number.
    auto const dash = spec.find('-');
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) {
        return Whole;
    }
    auto const first_text = trim(spec.substr(0, dash));
    auto const last_text = trim(spec.substr(dash + 1));

    if (first_text.empty()) {
        // Suffix range: the last n bytes.
        auto const suffix = parse_number(last_text);
        if (!suffix) {
            return Whole;
        }
        if (*suffix == 0 || body_size == 0) {
            return Unsatisfiable;
        }
        // With a body of 1000 bytes, "-200" gives 800 to 999, and "-5000" is cut to 1000 and gives
        // 0 to 999.
        auto const length = std::min(*suffix, body_size);
        return RangeAnswer{.kind = RangeAnswer::Kind::Partial, .first = body_size - length, .last = body_size - 1};
    }

    auto const first = parse_number(first_text);
    if (!first) {
        return Whole;
    }
    // body_size - 1 would wrap around for an empty body; the 0 used instead is not returned, since
    // first >= 0 then ends as Unsatisfiable.
    auto last = body_size == 0 ? std::uint64_t{0} : body_size - 1;
    if (!last_text.empty()) {
        auto const requested_last = parse_number(last_text);
        // Compared before clamping, so "9-5" is ignored, while "2000-3000" on 1000 bytes stays
        // well formed and ends as Unsatisfiable. "900-5000" gives 900 to 999.
        if (!requested_last || *requested_last < *first) {
            return Whole;
        }
        last = std::min(last, *requested_last);
    }
    if (*first >= body_size) {
        return Unsatisfiable;
    }
    return RangeAnswer{.kind = RangeAnswer::Kind::Partial, .first = *first, .last = last};
}

} // namespace corvantile::test
