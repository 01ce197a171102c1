#include "core/log/utf8.hpp"

#include <unicode/ustring.h>

#include <cstdint>
#include <limits>

namespace corvantile::log {

bool is_valid_utf8(std::string_view text) noexcept
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    // Pre-flighting (no output buffer) still walks the whole input and reports ill-formed sequences.
    auto status = U_ZERO_ERROR;
    auto length = std::int32_t{0};
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()), &status);
    return status != U_INVALID_CHAR_FOUND;
}

} // namespace corvantile::log
