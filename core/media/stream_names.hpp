#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::media {

// Stream names: the file name a streaming download writes, from a proposed name, the page's title or the link.
//
// A playlist link rarely names its content (index.m3u8, manifest.mpd), so such names are recognised as
// placeholders and replaced. Lower-casing is full Unicode lower-casing; every "ends with" and "equals" test is an
// exact byte comparison, made on the lower-cased text only where said; "every trailing X" removes X again and
// again while the text ends with it. Pure functions; the caller makes the name unique in its folder.

// The proposed name unchanged when it is usable; nothing when it is absent, when lower-cased it ends with
// ".m3u8" or ".mpd", or when its lower-cased stem (every trailing ".ts", then ".mp4", ".m3u8" and ".mpd"
// removed) is empty or one of "index", "video", "master", "playlist".
[[nodiscard]] std::optional<std::string> clean_media_filename(std::optional<std::string> const& name);

// The page title with / \ : * ? " < > | made "_" and white space trimmed from both ends, when that is 1 to 200
// bytes long; nothing otherwise.
[[nodiscard]] std::optional<std::string> page_title_name(std::string_view page_title);

// " [{label}]", or nothing for an empty label and for "default" and "unknown" in any letter case.
[[nodiscard]] std::string media_label_suffix(std::string_view label);

// The first of these that gives a name, passed through sanitize_filename; when sanitising leaves nothing, the
// next one is tried:
//   1. the cleaned proposed name;
//   2. the page title with / \ : * ? " < > | made "_", trimmed, when 1 to 200 bytes long: "{title}{suffix}.ts";
//   3. the last piece of the link's path (percent escapes kept) that is not empty, does not end with ".m3u8" or
//      ".mpd" and is not "hls" or "dash" (all lower-cased), with ".ts" added unless it ends with ".mp4" or ".ts";
//   4. "video.ts".
// Sanitising is what makes a name from a web page safe to join to the download folder: a tab becomes "_", a name
// longer than 180 characters is cut, and blanks at either end go.
[[nodiscard]] std::string media_output_filename(std::optional<std::string> const& cleaned_name,
                                                std::optional<std::string> const& page_title,
                                                std::string_view label_suffix,
                                                std::string_view link);

// The name when it ends with ".ts" or ".mp4"; else the name without every trailing ".m3u8", and ".ts".
[[nodiscard]] std::string ensure_stream_extension(std::string_view name);

// Whether a stored name is only a placeholder: lower-cased, without every trailing ".ts" and then every trailing
// ".mp4", it is "index", "video", "master" or "playlist".
[[nodiscard]] bool is_placeholder_media_name(std::string_view name);

} // namespace corvantile::media
