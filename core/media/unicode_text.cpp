/*
 * Helpers for cutting repeated endings off a text and for replacing every occurrence of a piece of
 * it.
 */
#include "core/media/unicode_text.hpp"

namespace corvantile::media {

std::string_view remove_trailing_repeats(std::string_view text, std::string_view suffix) noexcept
{
    // Every text ends with the empty suffix, so the loop below would never finish.
    if (suffix.empty()) {
        return text;
    }
    while (text.ends_with(suffix)) {
        text.remove_suffix(suffix.size());
    }
    return text;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty()) {
        return std::string{text};
    }
    auto result = std::string{};
    result.reserve(text.size());
    auto position = std::size_t{0};
    // The search resumes in the source after each match, so inserted text is not searched again:
    // "a" to "aa" ends.
    for (auto found = text.find(from); found != std::string_view::npos; found = text.find(from, position)) {
        result.append(text.substr(position, found - position));
        result.append(to);
        position = found + from.size();
    }
    result.append(text.substr(position));
    return result;
}

} // namespace corvantile::media
