/*
 * Validates, repairs, lower-cases and trims UTF-8 text on top of ICU. next_code_point is the
 * common step: it decodes at an offset, moves the offset on, and returns nullopt for malformed
 * bytes. The offset moves in that case too, so the loops that step over bad bytes still reach the
 * end.
 */
#include "types/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace corvantile::types {
namespace {

// ICU takes lengths as signed 32-bit numbers, so a larger size is held at INT32_MAX instead of
// wrapping to a negative length.
std::int32_t checked_length(std::string_view text) noexcept
{
    return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

} // namespace

bool is_valid_utf8(std::string_view text) noexcept
{
    for (auto offset = std::size_t{0}; offset < text.size();) {
        if (!next_code_point(text, offset)) {
            return false;
        }
    }
    return true;
}

std::string to_valid_utf8(std::string_view text)
{
    if (is_valid_utf8(text)) {
        return std::string{text};
    }
    auto result = std::string{};
    // One stray byte becomes the three bytes of U+FFFD, so two extra bytes cover a single such
    // repair; with more, the string may have to grow.
    result.reserve(text.size() + 2);
    for (auto offset = std::size_t{0}; offset < text.size();) {
        auto const start = offset;
        if (next_code_point(text, offset)) {
            result.append(text.substr(start, offset - start));
        } else {
            result.append("\xEF\xBF\xBD");
        }
    }
    return result;
}

std::string to_lower_full(std::string_view text)
{
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece{text.data(), checked_length(text)});
    unicode.toLower(icu::Locale::getRoot());
    auto result = std::string{};
    unicode.toUTF8String(result);
    return result;
}

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& offset) noexcept
{
    if (offset >= text.size()) {
        return std::nullopt;
    }
    // A code point takes at most four bytes; decoding within that window keeps ICU's 32-bit indexes small
    // whatever the length of the text.
    auto constexpr MaxSequenceLength = std::size_t{4};
    auto const window = text.substr(offset, MaxSequenceLength);
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(window.data());
    auto index = std::int32_t{0};
    UChar32 code_point = 0;
    U8_NEXT(bytes, index, static_cast<std::int32_t>(window.size()), code_point);
    offset += static_cast<std::size_t>(index);
    if (code_point < 0) {
        return std::nullopt;
    }
    return static_cast<char32_t>(code_point);
}

bool is_white_space(char32_t code_point) noexcept
{
    return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
}

std::string_view trim_white_space_start(std::string_view text) noexcept
{
    auto offset = std::size_t{0};
    while (offset < text.size()) {
        auto next = offset;
        auto const code_point = next_code_point(text, next);
        // A malformed sequence counts as text, so trimming stops before it.
        if (!code_point || !is_white_space(*code_point)) {
            break;
        }
        offset = next;
    }
    return text.substr(offset);
}

std::string_view trim_white_space(std::string_view text) noexcept
{
    text = trim_white_space_start(text);
    // Forward walk: the end of the last character that is not white space.
    auto end = std::size_t{0};
    // For "a b " end goes to 1, then to 3, and the last space leaves it there, so inner white
    // space stays.
    for (auto offset = std::size_t{0}; offset < text.size();) {
        auto const code_point = next_code_point(text, offset);
        if (!code_point || !is_white_space(*code_point)) {
            end = offset;
        }
    }
    return text.substr(0, end);
}

std::string encode_utf8(char32_t code_point)
{
    auto result = std::string{};
    // Goes through a UTF-16 string, where a code point above U+FFFF takes two units.
    icu::UnicodeString{static_cast<UChar32>(code_point)}.toUTF8String(result);
    return result;
}

} // namespace corvantile::types
