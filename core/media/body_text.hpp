#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::media {

// Body text: the bytes of a playlist or manifest as UTF-8 text.
//
// A byte-order mark (UTF-8, UTF-16LE or UTF-16BE) decides the encoding and is removed. Otherwise the charset
// parameter of the Content-Type decides; labels of Latin-1 and US-ASCII mean windows-1252, as browsers read them.
// No charset, or one that is not known, means UTF-8. Bytes that do not decode become U+FFFD, so the result is
// always valid UTF-8.

// The charset parameter of a Content-Type value, unquoted, or nothing.
[[nodiscard]] std::optional<std::string> content_type_charset(std::string_view content_type);

[[nodiscard]] std::string decode_body_text(std::string_view bytes, std::optional<std::string_view> charset);

} // namespace corvantile::media
