/*
 * Formats floats and byte sequences as log field text.
 */
#include "core/log/field_text.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>

namespace corvantile::log {

std::string float_text(double value)
{
    if (std::isnan(value)) {
        // Covers both signs, which fmt would print as nan and -nan.
        return "NaN";
    }
    auto text = fmt::format("{}", value);
    // 1 becomes 1.0; 1e+20 already reads as a float.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string bytes_text(std::span<std::uint8_t const> bytes)
{
    return fmt::format("[{:02x}]", fmt::join(bytes, " "));
}

} // namespace corvantile::log
