/*
 * Reads numbers strictly: the whole text must fit the accepted form, or nothing is returned.
 * Integers are built digit by digit with an overflow check before each step. Decimals have their
 * sign taken off, are matched against the special words, then checked for form, and only then
 * converted by the C library under a fixed locale.
 */
#include "core/media/strict_number.hpp"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

namespace corvantile::media {
namespace {

template<class T>
std::optional<T> parse_strict_unsigned(std::string_view text) noexcept
{
    // Only one plus is taken off; a second one fails the digit test below.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    auto value = T{0};
    for (auto const c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        auto const digit = static_cast<T>(c - '0');
        // Tests before multiplying, so the value never wraps. For 32 bits, 429496729 followed by 5
        // passes, as (4294967295 - 5) / 10 is 429496729; followed by 6 the bound drops to
        // 429496728 and the text is refused.
        if (value > (std::numeric_limits<T>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = static_cast<T>(value * 10 + digit);
    }
    return value;
}

// `lower` must already be lower-case, since only `text` is folded. Texts of different length are
// unequal, so "inf" does not match "infinity".
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) noexcept
{
    return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::size_t count_digits(std::string_view text, std::size_t from) noexcept
{
    auto end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    return end - from;
}

// Whether `text` (without sign) is digits with an optional point and an optional exponent.
bool is_decimal_form(std::string_view text) noexcept
{
    auto position = std::size_t{0};
    auto const integer_digits = count_digits(text, position);
    position += integer_digits;
    auto fraction_digits = std::size_t{0};
    if (position < text.size() && text[position] == '.') {
        ++position;
        fraction_digits = count_digits(text, position);
        position += fraction_digits;
    }
    // Refuses "", "." and "e5", which have no digit before the exponent.
    if (integer_digits + fraction_digits == 0) {
        return false;
    }
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
            ++position;
        }
        auto const exponent_digits = count_digits(text, position);
        if (exponent_digits == 0) {
            return false;
        }
        position += exponent_digits;
    }
    // Anything left over, such as the "x" in "0x10" or a trailing blank, makes the text no number.
    return position == text.size();
}

// The "C" locale, made once: strtod_l with it reads "." as the decimal point whatever the process locale says.
locale_t c_locale() noexcept
{
    // A static local is initialised once even when threads race to it. The locale is kept for the
    // life of the process, and a failed creation stays a null handle, which the caller checks.
    static auto const locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

} // namespace

std::optional<std::uint32_t> parse_strict_u32(std::string_view text) noexcept
{
    return parse_strict_unsigned<std::uint32_t>(text);
}

std::optional<std::uint64_t> parse_strict_u64(std::string_view text) noexcept
{
    return parse_strict_unsigned<std::uint64_t>(text);
}

std::optional<double> parse_decimal(std::string_view text)
{
    auto negative = false;
    auto digits = text;
    // One sign at most is removed, so "+-1" still has a sign when its form is checked and is
    // refused.
    if (digits.starts_with('+') || digits.starts_with('-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    auto const sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_ascii_case(digits, "inf") || equals_ignoring_ascii_case(digits, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_ascii_case(digits, "nan")) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // strtod_l alone would accept leading blanks and hexadecimal and stop quietly at the first
    // foreign character, so the form is settled first and no end pointer is needed.
    if (!is_decimal_form(digits)) {
        return std::nullopt;
    }
    auto const locale = c_locale();
    if (locale == locale_t{}) {
        return std::nullopt;
    }
    // A string_view need not end in a null character, which strtod_l relies on to find the end.
    auto const terminated = std::string{digits};
    return sign * ::strtod_l(terminated.c_str(), nullptr, locale);
}

} // namespace corvantile::media
