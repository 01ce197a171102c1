#pragma once

#include <string>
#include <string_view>

namespace corvantile::media {

// Text helpers shared by the playlist, manifest and name rules (the white-space trims are types/unicode.hpp's).

// The text with `suffix` cut off its end again and again while it still ends with it ("a.ts.ts" gives "a").
[[nodiscard]] std::string_view remove_trailing_repeats(std::string_view text, std::string_view suffix) noexcept;

// Every occurrence of `from` replaced by `to`, scanning left to right; replaced text is not scanned again.
[[nodiscard]] std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

} // namespace corvantile::media
