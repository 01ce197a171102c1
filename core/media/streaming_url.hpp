#pragma once

#include "types/browser_requests.hpp"

#include <optional>
#include <string_view>

namespace corvantile::media {

// Which links take the streaming road, and which reader reads them. Both look at the link text alone (it is not
// parsed): the text before its first "?", lower-cased with full Unicode rules. A fragment is not cut off, so
// "a.m3u8#t=5" is not a streaming link.

// True when that text ends with ".m3u8" or ".mpd", or contains ".m3u8/" or ".mpd/".
[[nodiscard]] bool is_streaming_url(std::string_view url);

// Hls when that text ends with ".m3u8" or contains ".m3u8/"; else Dash when it ends with ".mpd" or contains
// ".mpd/"; else nothing.
[[nodiscard]] std::optional<types::MediaProtocol> streaming_protocol(std::string_view url);

// Dash when that text ends with ".mpd" or contains ".mpd/"; Hls for every other link, streaming or not.
[[nodiscard]] types::MediaProtocol reader_for_link(std::string_view url);

} // namespace corvantile::media
