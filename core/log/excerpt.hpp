#pragma once

// How a log line shows a text that comes from outside and may be of any length (a page's message, a link the page
// hands over): its length and at most MaxExcerptBytes of its start, cut between characters. Megabytes posted by a
// page must not make the log, or the developer console it feeds, grow by as much.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvantile::log {

inline auto constexpr MaxExcerptBytes = std::size_t{200};

// "{text} ({n} bytes)", or "{start}… ({n} bytes)" for a longer text.
[[nodiscard]] std::string excerpt(std::string_view text);

} // namespace corvantile::log
