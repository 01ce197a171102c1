/*
 * Turns identifiers, times and paths into column text, and identifiers and times back again. The
 * required decoders pass a parser's failure on as an error, while the optional ones turn it into
 * an absent value, so a caller cannot tell a malformed text from NULL.
 */
#include "core/storage/row_encoding.hpp"

#include "types/unicode.hpp"

namespace corvantile::storage {

std::string encode_uuid(types::Uuid const& id)
{
    return types::uuid_to_string(id);
}

std::optional<std::string> encode_uuid(std::optional<types::Uuid> const& id)
{
    return id ? std::optional{types::uuid_to_string(*id)} : std::nullopt;
}

std::string encode_time(types::UtcTime time)
{
    return types::format_utc_time_for_row(time);
}

std::optional<std::string> encode_time(std::optional<types::UtcTime> time)
{
    return time ? std::optional{types::format_utc_time_for_row(*time)} : std::nullopt;
}

// Not reversible for every path: a file name holding the lone byte 0xFF is stored with U+FFFD in
// its place, and that text no longer names the same file.
std::string encode_path(std::filesystem::path const& path)
{
    return types::to_valid_utf8(path.native());
}

types::Result<types::Uuid> decode_uuid(std::string_view text)
{
    auto parsed = types::parse_uuid(text);
    if (!parsed) {
        return types::CoreError::Unknown{parsed.error().message};
    }
    return *parsed;
}

types::Result<types::UtcTime> decode_time(std::string_view text)
{
    auto parsed = types::parse_utc_time(text);
    if (!parsed) {
        return types::CoreError::Unknown{parsed.error().message};
    }
    return *parsed;
}

std::optional<types::Uuid> decode_optional_uuid(std::optional<std::string> const& text)
{
    if (!text) {
        return std::nullopt;
    }
    // The parser's message is dropped here, so one bad optional column does not fail the reading
    // of its row.
    auto parsed = types::parse_uuid(*text);
    return parsed ? std::optional{*parsed} : std::nullopt;
}

std::optional<types::UtcTime> decode_optional_time(std::optional<std::string> const& text)
{
    if (!text) {
        return std::nullopt;
    }
    auto parsed = types::parse_utc_time(*text);
    return parsed ? std::optional{*parsed} : std::nullopt;
}

} // namespace corvantile::storage
