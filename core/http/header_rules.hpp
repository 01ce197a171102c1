#pragma once

#include <string_view>

namespace corvantile::http {

// Whether `name` is a header name as HTTP defines it: a non-empty token (letters, digits and !#$%&'*+-.^_`|~).
[[nodiscard]] bool is_header_name(std::string_view name) noexcept;

// Whether `value` may be sent as a header value: it must hold no CR, LF or NUL, which would end the header
// early and let the rest of the text pass as a header or request of its own.
[[nodiscard]] bool is_safe_header_value(std::string_view value) noexcept;

} // namespace corvantile::http
