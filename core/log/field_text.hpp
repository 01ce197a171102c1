#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace corvantile::log {

// Debug text of a 64-bit float: the shortest text that reads back to the same value, with ".0" after an
// integral value written without an exponent (1.0, 0.5, 1e+20, NaN, inf).
[[nodiscard]] std::string float_text(double value);

// Debug text of a byte sequence: two-digit lower-case hexadecimal, separated by spaces, in brackets ("[0a ff]").
[[nodiscard]] std::string bytes_text(std::span<std::uint8_t const> bytes);

} // namespace corvantile::log
