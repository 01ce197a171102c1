#include "core/http/header_rules.hpp"

#include <algorithm>

namespace corvantile::http {

namespace {

bool is_token_char(char c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    static auto constexpr Others = std::string_view{"!#$%&'*+-.^_`|~"};
    return Others.find(c) != std::string_view::npos;
}

} // namespace

bool is_header_name(std::string_view name) noexcept
{
    return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
}

bool is_safe_header_value(std::string_view value) noexcept
{
    return value.find_first_of(std::string_view{"\r\n\0", 3}) == std::string_view::npos;
}

} // namespace corvantile::http
