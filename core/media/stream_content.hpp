#pragma once

#include <filesystem>
#include <string_view>

namespace corvantile::media {

// Whether a joined stream holds text rather than media: it is empty, or its first 4 KiB are UTF-8 without control
// characters other than white space (a playlist, a web page or a message that a server gave for a segment). Every
// container a stream comes in (transport stream, MP4 boxes, ADTS, WebM) has bytes there that text never has.
// A file that cannot be read counts as media: the judgement is left to whoever reads it next. Blocks.
[[nodiscard]] bool holds_text_not_media(std::filesystem::path const& stream);

// The same for the beginning of a stream already in memory.
[[nodiscard]] bool is_text_not_media(std::string_view beginning) noexcept;

} // namespace corvantile::media
