/*
 * Maps a Content-Type value to a file extension in two steps: the raw header text is first reduced
 * to a bare lower-case media type, and that is then looked up in a fixed table. The lookup does no
 * normalizing of its own, so the steps belong in this order.
 */
#include "core/naming/content_type_extension.hpp"

#include "core/naming/file_naming.hpp"
#include "core/url/url_input.hpp"
#include "types/unicode.hpp"

#include <algorithm>
#include <array>

namespace corvantile::naming {

namespace {

// One row of the table. Both views refer to string literals, which live as long as the program, so
// a row owns nothing and can be built at compile time.
struct MediaTypeExtension
{
    // Must be in lower case and without parameters, because it is compared byte for byte with the
    // output of media_type_of.
    std::string_view media_type;
    // Written without the leading dot, which is left to whoever joins it to a name.
    std::string_view extension;
};

// Several types may share an extension, as both gzip spellings give "gz", but a type needs only
// one row: the search stops at the first match, so a second row for it would never be reached. The
// array takes its size from the list, so a new row needs no count changed.
auto constexpr MediaTypeExtensions = std::array{
    MediaTypeExtension{"text/plain", "txt"},
    MediaTypeExtension{"text/html", "html"},
    MediaTypeExtension{"text/css", "css"},
    MediaTypeExtension{"text/csv", "csv"},
    MediaTypeExtension{"text/xml", "xml"},
    MediaTypeExtension{"application/xml", "xml"},
    MediaTypeExtension{"text/markdown", "md"},
    MediaTypeExtension{"text/javascript", "js"},
    MediaTypeExtension{"application/javascript", "js"},
    MediaTypeExtension{"application/json", "json"},
    MediaTypeExtension{"application/wasm", "wasm"},
    MediaTypeExtension{"application/pdf", "pdf"},
    MediaTypeExtension{"application/rtf", "rtf"},
    MediaTypeExtension{"image/png", "png"},
    MediaTypeExtension{"image/jpeg", "jpg"},
    MediaTypeExtension{"image/gif", "gif"},
    MediaTypeExtension{"image/webp", "webp"},
    MediaTypeExtension{"image/avif", "avif"},
    MediaTypeExtension{"image/svg+xml", "svg"},
    MediaTypeExtension{"image/x-icon", "ico"},
    MediaTypeExtension{"image/vnd.microsoft.icon", "ico"},
    MediaTypeExtension{"video/mp4", "mp4"},
    MediaTypeExtension{"video/webm", "webm"},
    MediaTypeExtension{"video/x-matroska", "mkv"},
    MediaTypeExtension{"video/quicktime", "mov"},
    MediaTypeExtension{"audio/mpeg", "mp3"},
    MediaTypeExtension{"audio/mp4", "m4a"},
    MediaTypeExtension{"audio/x-m4a", "m4a"},
    MediaTypeExtension{"audio/ogg", "ogg"},
    MediaTypeExtension{"application/ogg", "ogg"},
    MediaTypeExtension{"audio/wav", "wav"},
    MediaTypeExtension{"audio/x-wav", "wav"},
    MediaTypeExtension{"audio/flac", "flac"},
    MediaTypeExtension{"audio/x-flac", "flac"},
    MediaTypeExtension{"application/zip", "zip"},
    MediaTypeExtension{"application/x-zip-compressed", "zip"},
    MediaTypeExtension{"application/gzip", "gz"},
    MediaTypeExtension{"application/x-gzip", "gz"},
    MediaTypeExtension{"application/x-xz", "xz"},
    MediaTypeExtension{"application/zstd", "zst"},
    MediaTypeExtension{"application/x-bzip2", "bz2"},
    MediaTypeExtension{"application/x-7z-compressed", "7z"},
    MediaTypeExtension{"application/vnd.rar", "rar"},
    MediaTypeExtension{"application/x-rar-compressed", "rar"},
    MediaTypeExtension{"application/x-tar", "tar"},
    MediaTypeExtension{"application/x-iso9660-image", "iso"},
    MediaTypeExtension{"application/x-apple-diskimage", "dmg"},
    MediaTypeExtension{"application/x-msdownload", "exe"},
    MediaTypeExtension{"application/x-msdos-program", "exe"},
    MediaTypeExtension{"application/vnd.microsoft.portable-executable", "exe"},
    MediaTypeExtension{"application/x-msi", "msi"},
    MediaTypeExtension{"application/x-ms-installer", "msi"},
    MediaTypeExtension{"application/x-deb", "deb"},
    MediaTypeExtension{"application/vnd.debian.binary-package", "deb"},
    MediaTypeExtension{"application/x-rpm", "rpm"},
    MediaTypeExtension{"application/x-redhat-package-manager", "rpm"},
    MediaTypeExtension{"application/vnd.android.package-archive", "apk"},
    MediaTypeExtension{"application/msword", "doc"},
    MediaTypeExtension{"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    MediaTypeExtension{"application/vnd.ms-excel", "xls"},
    MediaTypeExtension{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    MediaTypeExtension{"application/vnd.ms-powerpoint", "ppt"},
    MediaTypeExtension{"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    MediaTypeExtension{"application/epub+zip", "epub"},
};

} // namespace

std::string media_type_of(std::string_view content_type)
{
    // Without a ";" this is npos, and substr then takes the whole text. The trim follows the cut,
    // so the blank in "text/html ; charset=utf-8" goes too. An empty header gives an empty type,
    // which matches no row.
    auto const semicolon = content_type.find(';');
    return url::detail::ascii_lowercase(types::trim_white_space(content_type.substr(0, semicolon)));
}

// Expects what media_type_of returns: "Image/PNG" or "image/png; q=1" passed directly finds
// nothing.
std::optional<std::string_view> extension_for_content_type(std::string_view media_type) noexcept
{
    auto const found = std::find_if(MediaTypeExtensions.begin(), MediaTypeExtensions.end(),
                                    [media_type](auto const& row) { return row.media_type == media_type; });
    if (found == MediaTypeExtensions.end()) {
        return std::nullopt;
    }
    // The view refers to the table's literal and not to the argument, so it stays valid after the
    // media type string is gone.
    return found->extension;
}

} // namespace corvantile::naming
