#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::naming {

// The file extensions of common media types, for a name that has none of its own.

// The media type of a Content-Type text: the part before its first ";", trimmed, in ASCII lower case
// ("Application/X-GZIP; charset=binary" gives "application/x-gzip").
[[nodiscard]] std::string media_type_of(std::string_view content_type);

// The extension of a media type in lower case, compared whole ("image/jpeg" gives "jpg"); none for a type the
// table does not hold.
[[nodiscard]] std::optional<std::string_view> extension_for_content_type(std::string_view media_type) noexcept;

} // namespace corvantile::naming
