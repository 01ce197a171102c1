/*
 * Moves a cursor through a text for the two time readers. A failed expect or expect_one_of leaves
 * the cursor in place, while number and fraction consume the digits they read before they report
 * an error. Either way the readers stop at the first failure.
 */
#include "types/time_scanner.hpp"

#include "types/unicode.hpp"

#include <string>

namespace corvantile::types {
namespace {

bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<char> TimeScanner::peek() const noexcept
{
    if (at_end()) {
        return std::nullopt;
    }
    return text_[position_];
}

void TimeScanner::skip_white_space() noexcept
{
    while (!at_end()) {
        // next is a copy, so a character that is not white space, or a malformed byte, stays
        // unread for the following call.
        auto next = position_;
        auto const code_point = next_code_point(text_, next);
        if (!code_point || !is_white_space(*code_point)) {
            return;
        }
        position_ = next;
    }
}

std::optional<ParseError> TimeScanner::expect(char expected)
{
    if (at_end()) {
        return error(TooShort);
    }
    if (text_[position_] != expected) {
        return error(Invalid);
    }
    ++position_;
    return std::nullopt;
}

ParseResult<char> TimeScanner::expect_one_of(std::string_view choices)
{
    if (at_end()) {
        return error(TooShort);
    }
    auto const c = text_[position_];
    if (choices.find(c) == std::string_view::npos) {
        return error(Invalid);
    }
    ++position_;
    return c;
}

ParseResult<std::uint32_t> TimeScanner::number(std::size_t min_digits, std::size_t max_digits, std::uint32_t max_value)
{
    auto value = std::uint32_t{0};
    auto digits = std::size_t{0};
    // Stopping at max_digits leaves a further digit for the next call: with a limit of two, 123
    // gives 12, and the 3 then fails where a colon is expected.
    while (digits < max_digits && !at_end() && is_digit(text_[position_])) {
        value = value * 10 + static_cast<std::uint32_t>(text_[position_] - '0');
        ++position_;
        ++digits;
    }
    if (digits < min_digits) {
        return error(at_end() ? TooShort : Invalid);
    }
    if (value > max_value) {
        return error(OutOfRange);
    }
    return value;
}

ParseResult<std::uint32_t> TimeScanner::fraction()
{
    auto constexpr CountedDigits = 9;
    auto value = std::uint32_t{0};
    auto digits = 0;
    while (!at_end() && is_digit(text_[position_])) {
        // Nine digits fit in 32 bits; later ones are consumed but not counted.
        if (digits < CountedDigits) {
            value = value * 10 + static_cast<std::uint32_t>(text_[position_] - '0');
        }
        ++digits;
        ++position_;
    }
    if (digits == 0) {
        return error(at_end() ? TooShort : Invalid);
    }
    // Scales a short fraction up to nanoseconds: .5 is read as 5 and becomes 500'000'000.
    for (; digits < CountedDigits; ++digits) {
        value *= 10;
    }
    return value;
}

ParseError TimeScanner::error(std::string_view message)
{
    return ParseError{std::string{message}};
}

} // namespace corvantile::types
