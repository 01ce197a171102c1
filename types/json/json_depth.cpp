/*
 * Scans the bytes once, tracking strings and bracket depth, and stops at the first opener beyond
 * the limit.
 */
#include "types/json/json_depth.hpp"

namespace corvantile::types::json {

bool nests_deeper_than(std::string_view text, std::size_t limit) noexcept
{
    auto depth = std::size_t{0};
    auto in_string = false;
    auto escaped = false;
    for (auto const byte : text) {
        if (in_string) {
            // A backslash hides just the next byte, so an escaped quote does not end the string.
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                in_string = false;
            }
            continue;
        }
        switch (byte) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            // With a limit of 2, `[[` passes and a third `[` returns true.
            if (++depth > limit) {
                return true;
            }
            break;
        case ']':
        case '}':
            // A stray closer would wrap the unsigned depth, and the next opener would bring it
            // back to 0 uncounted.
            if (depth > 0) {
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace corvantile::types::json
