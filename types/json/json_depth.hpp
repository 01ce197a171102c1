#pragma once

#include <cstddef>
#include <string_view>

namespace corvantile::types::json {

// How deep arrays and objects may nest in JSON text from outside the program: a request to the loopback server,
// a message of the page, an import document. Each is a few levels of records; the limit keeps a small text of
// brackets from costing many times its size in memory while it is parsed, and recursive code over the parsed
// value from running out of stack.
inline auto constexpr MaxJsonNesting = std::size_t{64};

// True when `text` opens more than `limit` arrays and objects inside one another. A byte scan that skips
// strings and checks nothing else: it runs before the parser, which reports every other fault.
[[nodiscard]] bool nests_deeper_than(std::string_view text, std::size_t limit) noexcept;

} // namespace corvantile::types::json
