#pragma once

#include "types/parse_error.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvantile::types {

// TimeScanner: the cursor under the date-time and time-of-day readers.
//
// The readers report one of a fixed set of messages, shared by both:
//   "premature end of input"            the text ended where more was required
//   "input contains invalid characters" a character that cannot stand where it stands
//   "input is out of range"             a number outside its field's range
//   "trailing input"                    a complete value followed by more text
class TimeScanner
{
public:
    static auto constexpr TooShort = std::string_view{"premature end of input"};
    static auto constexpr Invalid = std::string_view{"input contains invalid characters"};
    static auto constexpr OutOfRange = std::string_view{"input is out of range"};
    static auto constexpr TooLong = std::string_view{"trailing input"};

    explicit TimeScanner(std::string_view text) noexcept
        : text_{text}
    {}

    [[nodiscard]] bool at_end() const noexcept { return position_ >= text_.size(); }
    [[nodiscard]] std::optional<char> peek() const noexcept;

    // Skips characters with the Unicode White_Space property.
    void skip_white_space() noexcept;

    // Consumes `expected`, or fails with TooShort at the end of the text and Invalid elsewhere.
    [[nodiscard]] std::optional<ParseError> expect(char expected);

    // Consumes one of `choices`; returns which, or fails as `expect` does.
    [[nodiscard]] ParseResult<char> expect_one_of(std::string_view choices);

    // Reads min_digits to max_digits decimal digits and checks the value against [0, max_value].
    [[nodiscard]] ParseResult<std::uint32_t>
    number(std::size_t min_digits, std::size_t max_digits, std::uint32_t max_value);

    // After a ".": one or more digits, the first nine giving nanoseconds; further digits are skipped.
    [[nodiscard]] ParseResult<std::uint32_t> fraction();

    [[nodiscard]] static ParseError error(std::string_view message);

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

} // namespace corvantile::types
