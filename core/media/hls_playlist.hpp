#pragma once

#include "core/url/url.hpp"
#include "types/core_error.hpp"
#include "types/media_variant.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::media {

// HLS playlist text: the checks and parsers behind the HLS reader (hls.hpp). Pure functions of their arguments.
//
// LINES
//   A text is cut into lines at each line feed; a carriage return alone ends no line. Each line is trimmed of
//   white space (Unicode White_Space) before it is looked at, and "a tag" or "a comment" is a trimmed line whose
//   first byte is "#". Only the tags named below are read: alternative renditions, I-frame streams, keys, byte
//   ranges, initialization maps and durations are passed over, so a segment URI stands for its whole resource.
//
// URIS
//   A URI that begins with "http://" or "https://" (these lower-case bytes) is used as written; any other is
//   resolved against the playlist's base URL by the URL Standard's rules and written in serialised form (so
//   "HTTPS://Example.com/a.ts" comes back as "https://example.com/a.ts"); one that does not resolve stays as
//   written.

// Whether the text, after leading white space, begins with "#EXTM3U" (byte for byte). Otherwise fails with
// InvalidOperation "URL does not contain a valid HLS playlist (got {} bytes, starts with {})": the byte length
// of the whole text, and its first 40 characters in double quotes with \\, \", \t, \r, \n, \0 and \u{hex}
// escapes for other characters that do not print.
[[nodiscard]] types::Result<void> check_hls_playlist_text(std::string_view text);

// A master playlist mentions "#EXT-X-STREAM-INF" or "#EXT-X-I-FRAME-STREAM-INF" anywhere, even in a comment;
// every other text is a media one.
[[nodiscard]] bool is_master_playlist(std::string_view text) noexcept;

// The value of `name` in a tag's attribute list (the text after its colon): the list is cut at commas outside
// double quotes, each piece trimmed, and the first piece that begins with `name` and "=" gives the rest, with the
// double quotes at its start and at its end removed. So CODECS="avc1.4d401f,mp4a.40.2" is given whole, and
// AVERAGE-BANDWIDTH is never read as BANDWIDTH.
[[nodiscard]] std::optional<std::string> hls_attribute(std::string_view attributes, std::string_view name);

[[nodiscard]] std::string resolve_hls_uri(url::Url const& base, std::string_view uri);

// One variant per "#EXT-X-STREAM-INF:" line that a URI line (the next line that is neither empty nor a tag or
// comment) follows; a tag line passed over on the way to the URI starts no variant. BANDWIDTH is read as a strict
// u64, RESOLUTION as "{width}x{height}" (a lower-case x, exactly two parts, each a strict u32), CODECS as written.
// A variant without width and height is audio-only. Sorted with sort_hls_variants.
[[nodiscard]] std::vector<types::MediaVariant> parse_master_playlist(std::string_view text, url::Url const& base);

// Every line that is neither empty nor a tag or comment, resolved, in order; repeated URIs stay repeated.
[[nodiscard]] std::vector<std::string> parse_media_playlist(std::string_view text, url::Url const& base);

} // namespace corvantile::media
