#include "core/http/headers.hpp"

#include <algorithm>

namespace corvantile::http {

namespace {

char ascii_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool header_name_equals(std::string_view a, std::string_view b) noexcept
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

void Headers::add(std::string name, std::string value)
{
    fields_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> Headers::get(std::string_view name) const noexcept
{
    auto const it = std::find_if(fields_.begin(), fields_.end(),
                                 [name](Field const& f) { return header_name_equals(f.first, name); });
    if (it == fields_.end()) {
        return std::nullopt;
    }
    return std::string_view{it->second};
}

std::vector<std::string_view> Headers::get_all(std::string_view name) const
{
    std::vector<std::string_view> values;
    for (auto const& [field_name, value] : fields_) {
        if (header_name_equals(field_name, name)) {
            values.emplace_back(value);
        }
    }
    return values;
}

} // namespace corvantile::http
