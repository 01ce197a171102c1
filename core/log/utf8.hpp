/*
 * Tests for well-formed UTF-8; text longer than INT32_MAX bytes fails.
 */
#pragma once

#include <string_view>

namespace corvantile::log {

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

} // namespace corvantile::log
