/*
 * Words the message for a text that matches none of an enum's words, choosing the phrasing by how
 * many words there are.
 */
#include "types/enum_table.hpp"

#include <fmt/format.h>

namespace corvantile::types {

std::string unknown_variant_message(std::string_view given, std::span<std::string_view const> words)
{
    auto const count = words.size();
    auto message = fmt::format("unknown variant `{}`, expected ", given);
    if (count == 1) {
        return message + fmt::format("`{}`", words[0]);
    }
    if (count == 2) {
        return message + fmt::format("`{}` or `{}`", words[0], words[1]);
    }
    // Reached with three or more words, and also with none, when the message ends after "one of ".
    message += "one of ";
    for (auto i = std::size_t{0}; i < count; ++i) {
        message += fmt::format("{}`{}`", i == 0 ? "" : ", ", words[i]);
    }
    return message;
}

} // namespace corvantile::types
