#pragma once

#include <string>
#include <string_view>

namespace corvantile::media {

// Text helpers shared by the playlist, manifest and name rules. Texts are UTF-8; "white space" is the Unicode
// White_Space property, and an ill-formed byte sequence counts as a character that is not white space.

// The text without white space at its start.
[[nodiscard]] std::string_view trim_white_space_start(std::string_view text) noexcept;
// The text without white space at either end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

// The text with `suffix` cut off its end again and again while it still ends with it ("a.ts.ts" gives "a").
[[nodiscard]] std::string_view remove_trailing_repeats(std::string_view text, std::string_view suffix) noexcept;

// Every occurrence of `from` replaced by `to`, scanning left to right; replaced text is not scanned again.
[[nodiscard]] std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

} // namespace corvantile::media
