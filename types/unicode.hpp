#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::types {

// Small Unicode helpers over UTF-8 text (ICU underneath).

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD; valid text comes back unchanged.
[[nodiscard]] std::string to_valid_utf8(std::string_view text);

// Full Unicode lower-casing without language-specific rules (a final sigma becomes ς).
[[nodiscard]] std::string to_lower_full(std::string_view text);

// One code point decoded from `text` at byte `offset`, or nullopt for an ill-formed sequence; `offset`
// moves past what was read either way (one byte at least).
[[nodiscard]] std::optional<char32_t> next_code_point(std::string_view text, std::size_t& offset) noexcept;

// The Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t code_point) noexcept;

// The text without White_Space at its start; an ill-formed sequence counts as a character that is not white space.
[[nodiscard]] std::string_view trim_white_space_start(std::string_view text) noexcept;
// The text without White_Space at either end, ill-formed sequences counted as above.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

// The UTF-8 form of one code point.
[[nodiscard]] std::string encode_utf8(char32_t code_point);

} // namespace corvantile::types
