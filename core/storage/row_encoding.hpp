#pragma once

#include "types/core_error.hpp"
#include "types/time.hpp"
#include "types/uuid.hpp"

#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::storage {

// How values sit in database columns.
//
//   identifier           TEXT, 36 characters, hyphenated, lower case; read in any standard text form
//   UTC date-time        TEXT, RFC 3339 ending in "+00:00", a fraction only when not zero; read with any offset
//   boolean              INTEGER 1 or 0; read as true when not 0
//   unsigned 64-bit      INTEGER holding the same 64 bits, so the largest value is stored as -1
//   unsigned 32-bit      INTEGER; read as its low 32 bits
//   path                 TEXT, UTF-8 with ill-formed parts replaced by U+FFFD
//   optional value       NULL when absent
//
// Because every stored date-time has the same offset form and a four-digit year, ordering the texts orders the
// times; the loaders sort by `created_at` text.

[[nodiscard]] constexpr std::int64_t encode_u64(std::uint64_t value) noexcept
{
    return std::bit_cast<std::int64_t>(value);
}

[[nodiscard]] constexpr std::uint64_t decode_u64(std::int64_t value) noexcept
{
    return std::bit_cast<std::uint64_t>(value);
}

[[nodiscard]] constexpr std::uint32_t decode_u32(std::int64_t value) noexcept
{
    return static_cast<std::uint32_t>(decode_u64(value));
}

[[nodiscard]] constexpr std::int64_t encode_bool(bool value) noexcept
{
    return value ? 1 : 0;
}

[[nodiscard]] inline std::optional<std::int64_t> encode_u64(std::optional<std::uint64_t> value) noexcept
{
    return value ? std::optional{encode_u64(*value)} : std::nullopt;
}

[[nodiscard]] inline std::optional<std::uint64_t> decode_u64(std::optional<std::int64_t> value) noexcept
{
    return value ? std::optional{decode_u64(*value)} : std::nullopt;
}

[[nodiscard]] std::string encode_uuid(types::Uuid const& id);
[[nodiscard]] std::optional<std::string> encode_uuid(std::optional<types::Uuid> const& id);
[[nodiscard]] std::string encode_time(types::UtcTime time);
[[nodiscard]] std::optional<std::string> encode_time(std::optional<types::UtcTime> time);
[[nodiscard]] std::string encode_path(std::filesystem::path const& path);

// A required identifier or date-time: a text that does not parse is CoreError Unknown with the parser's message.
[[nodiscard]] types::Result<types::Uuid> decode_uuid(std::string_view text);
[[nodiscard]] types::Result<types::UtcTime> decode_time(std::string_view text);

// An optional identifier or date-time: absent, or a text that does not parse, gives absent.
[[nodiscard]] std::optional<types::Uuid> decode_optional_uuid(std::optional<std::string> const& text);
[[nodiscard]] std::optional<types::UtcTime> decode_optional_time(std::optional<std::string> const& text);

} // namespace corvantile::storage
