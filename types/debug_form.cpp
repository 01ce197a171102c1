/*
 * Builds the quoted, escaped text that debug_form uses for strings, going through the input one
 * code point at a time.
 */
#include "types/debug_form.hpp"

#include "types/unicode.hpp"

namespace corvantile::types {

std::string debug_quoted(std::string_view text)
{
    auto result = std::string{"\""};
    for (auto offset = std::size_t{0}; offset < text.size();) {
        auto const start = offset;
        auto const code_point = next_code_point(text, offset);
        // The loop has no other step, so it ends only because next_code_point moves offset forward
        // on failure as well.
        if (!code_point) {
            result += "\xEF\xBF\xBD"; // U+FFFD for bytes that are not UTF-8
            continue;
        }
        switch (*code_point) {
        case U'"':
            result += "\\\"";
            break;
        case U'\\':
            result += "\\\\";
            break;
        case U'\n':
            result += "\\n";
            break;
        case U'\r':
            result += "\\r";
            break;
        case U'\t':
            result += "\\t";
            break;
        default:
            if (*code_point < 0x20 || (*code_point >= 0x7F && *code_point <= 0x9F)) {
                result += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*code_point));
            } else {
                // The original bytes are copied, not encoded again; a two-byte character appends
                // the two bytes from start to offset.
                result.append(text.substr(start, offset - start));
            }
        }
    }
    return result + "\"";
}

} // namespace corvantile::types
