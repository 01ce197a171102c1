#pragma once

#include <cstddef>
#include <string_view>

namespace corvantile::desktop::browser {

// How deep arrays and objects may nest in a request body. The requests are flat records; the limit keeps a
// small body of brackets from costing many times its size in memory while it is parsed.
inline auto constexpr MaxJsonNesting = std::size_t{64};

// True when `text` opens more than `limit` arrays and objects inside one another. A byte scan that skips
// strings and checks nothing else: it runs before the parser, which reports every other fault.
[[nodiscard]] bool nests_deeper_than(std::string_view text, std::size_t limit) noexcept;

} // namespace corvantile::desktop::browser
