#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::test {

// A table case's text as it appears in test names: printable ASCII as it is, other bytes (and ";", which CTest
// would split names at) as \xNN, cut after `max` bytes.
inline std::string shown(std::string_view text, std::size_t max = 60)
{
    auto result = std::string{};
    for (auto const c : text.substr(0, max)) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != ';') {
            result += c;
        } else {
            result += fmt::format("\\x{:02X}", byte);
        }
    }
    if (text.size() > max) {
        result += fmt::format("...({} bytes)", text.size());
    }
    return text.empty() ? std::string{"(empty)"} : result;
}

inline std::string shown_or_none(std::optional<std::string> const& text)
{
    return text ? shown(*text) : std::string{"(none)"};
}

} // namespace corvantile::test
