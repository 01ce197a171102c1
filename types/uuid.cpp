/*
 * Reads and writes UUID text and creates random identifiers. Parsing has two stages: a quick
 * decoder picks the accepted form by length and fills the 16 bytes, and only if it refuses does a
 * second pass over the same text work out which error to report. That second pass relies on the
 * refusal, since its last message is right only for text the decoder has turned down. The random
 * generator is the only mutable state kept between calls, one per thread.
 */
#include "types/uuid.hpp"

#include "types/unicode.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include <array>
#include <optional>

namespace corvantile::types {
namespace {

auto constexpr SimpleLength = std::size_t{32};
auto constexpr HyphenatedLength = std::size_t{36};
auto constexpr UrnPrefix = std::string_view{"urn:uuid:"};
// Offsets of the five groups in the hyphenated form, and their lengths.
auto constexpr GroupStarts = std::array<std::size_t, 5>{0, 9, 14, 19, 24};
auto constexpr GroupLengths = std::array<std::size_t, 5>{8, 4, 4, 4, 12};

// Yields 0 to 15, so 'c' and 'C' both give 12; nullopt keeps a non-digit distinct from the digit
// '0'.
std::optional<std::uint8_t> hex_value(char c) noexcept
{
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

// 32 hexadecimal digits, possibly with hyphens at the four hyphenated positions (`hyphenated`).
std::optional<Uuid> decode_digits(std::string_view text, bool hyphenated) noexcept
{
    auto id = Uuid{};
    auto digit = std::size_t{0};
    for (auto i = std::size_t{0}; i < text.size(); ++i) {
        if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            continue;
        }
        auto const value = hex_value(text[i]);
        if (!value) {
            return std::nullopt;
        }
        auto& byte = id.data[digit / 2];
        // The high digit comes first and overwrites the byte, then the low one is merged in: "4f"
        // gives 0x40, then 0x4f.
        byte = static_cast<std::uint8_t>(digit % 2 == 0 ? *value << 4 : byte | *value);
        ++digit;
    }
    return id;
}

// The accepted lengths are 32, 36, 38 and 45, so at most one branch can apply. Testing the size
// first also keeps front() and back() off empty text.
std::optional<Uuid> try_parse(std::string_view text) noexcept
{
    if (text.size() == SimpleLength) {
        return decode_digits(text, false);
    }
    if (text.size() == HyphenatedLength) {
        return decode_digits(text, true);
    }
    if (text.size() == HyphenatedLength + 2 && text.front() == '{' && text.back() == '}') {
        return decode_digits(text.substr(1, HyphenatedLength), true);
    }
    if (text.size() == HyphenatedLength + UrnPrefix.size() && text.starts_with(UrnPrefix)) {
        return decode_digits(text.substr(UrnPrefix.size()), true);
    }
    return std::nullopt;
}

ParseError invalid_character(std::string_view character, std::size_t position)
{
    return ParseError{fmt::format("invalid character: expected an optional prefix of `urn:uuid:` followed by "
                                  "[0-9a-fA-F-], found `{}` at {}",
                                  character, position)};
}

// Explains why `text` is not an identifier: the first character that cannot belong to one, else the
// length of a 32-digit form, else the number of groups, else the first group of the wrong length.
ParseError explain_failure(std::string_view text)
{
    if (!is_valid_utf8(text)) {
        return ParseError{"non-UTF8 input"};
    }
    auto body = text;
    auto offset = std::size_t{0};
    auto simple = false;
    // A lone "{" is both first and last character; the size test keeps it out, as size() - 2 would
    // wrap around.
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        body = text.substr(1, text.size() - 2);
        offset = 1;
    } else if (text.starts_with(UrnPrefix)) {
        body = text.substr(UrnPrefix.size());
        offset = UrnPrefix.size();
    } else {
        simple = true;
    }

    auto hyphens = std::array<std::size_t, 4>{};
    auto hyphen_count = std::size_t{0};
    for (auto index = std::size_t{0}; index < body.size();) {
        auto const start = index;
        auto const code_point = next_code_point(body, index);
        if (code_point && *code_point == U'-') {
            if (hyphen_count < hyphens.size()) {
                // Only four positions are stored, but counting goes on, so five hyphens are
                // reported as 6 groups.
                hyphens[hyphen_count] = start;
            }
            ++hyphen_count;
        } else if (!code_point || *code_point > 0x7F || !hex_value(body[start])) {
            // `offset` restores the stripped brace or prefix, so the "g" in "{g" is at 0 + 1 + 1 =
            // 2. Everything before the first bad character is ASCII, so this byte position is also
            // the character position.
            return invalid_character(body.substr(start, index - start), start + offset + 1);
        }
    }

    if (hyphen_count == 0 && simple) {
        return ParseError{fmt::format("invalid length: expected length 32 for simple format, found {}", text.size())};
    }
    // Braced or prefixed digits without hyphens end here too, as 1 group.
    if (hyphen_count != 4) {
        return ParseError{fmt::format("invalid group count: expected 5, found {}", hyphen_count + 1)};
    }
    auto group_start = std::size_t{0};
    for (auto group = std::size_t{0}; group < hyphens.size(); ++group) {
        // Hyphens belong at 8, 13, 18 and 23. With the first at 7, group 0 is reported as expected
        // 8, found 7.
        if (hyphens[group] != GroupStarts[group + 1] - 1) {
            return ParseError{fmt::format("invalid group length in group {}: expected {}, found {}", group,
                                          GroupLengths[group], hyphens[group] - group_start)};
        }
        group_start = hyphens[group] + 1;
    }
    // All four hyphens are in place here, so the body has at least 24 characters and the
    // subtraction cannot wrap.
    return ParseError{
        fmt::format("invalid group length in group 4: expected 12, found {}", body.size() - GroupStarts[4])};
}

} // namespace

// Each thread builds its generator on its first call and reuses it, so concurrent calls need no
// lock.
Uuid new_uuid_v4() noexcept
{
    // The generator reads the OS random source (getrandom or /dev/urandom). Should that source fail, no
    // unique identifier can be made at all, and the noexcept ends the process rather than hand out a
    // predictable one.
    thread_local auto generator = boost::uuids::random_generator{};
    return generator();
}

std::string uuid_to_string(Uuid const& id)
{
    return boost::uuids::to_string(id);
}

ParseResult<Uuid> parse_uuid(std::string_view text)
{
    if (auto id = try_parse(text)) {
        return *id;
    }
    return explain_failure(text);
}

} // namespace corvantile::types
