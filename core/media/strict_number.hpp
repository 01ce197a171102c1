#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvantile::media {

// Numbers read from playlists and manifests. None of these reads depends on the process locale.

// Decimal digits only, optionally after one "+": "+42" is 42; "", "+", "-1", " 1", "1.0", "0x10" and values
// beyond the type's range give nothing.
[[nodiscard]] std::optional<std::uint32_t> parse_strict_u32(std::string_view text) noexcept;
[[nodiscard]] std::optional<std::uint64_t> parse_strict_u64(std::string_view text) noexcept;

// A decimal number: an optional sign, digits with an optional decimal point (at least one digit: "1.", ".5"),
// an optional exponent ("e-3", "E+2"), or one of the words inf, infinity and nan in any letter case. No blanks.
// Values too large for a double give an infinity, values too small zero.
[[nodiscard]] std::optional<double> parse_decimal(std::string_view text);

} // namespace corvantile::media
