#include "core/media/unicode_text.hpp"

#include "types/unicode.hpp"

namespace corvantile::media {

std::string_view trim_white_space_start(std::string_view text) noexcept
{
    auto offset = std::size_t{0};
    while (offset < text.size()) {
        auto next = offset;
        auto const code_point = types::next_code_point(text, next);
        if (!code_point || !types::is_white_space(*code_point)) {
            break;
        }
        offset = next;
    }
    return text.substr(offset);
}

std::string_view trim_white_space(std::string_view text) noexcept
{
    text = trim_white_space_start(text);
    // Forward walk: the end of the last character that is not white space.
    auto end = std::size_t{0};
    for (auto offset = std::size_t{0}; offset < text.size();) {
        auto const code_point = types::next_code_point(text, offset);
        if (!code_point || !types::is_white_space(*code_point)) {
            end = offset;
        }
    }
    return text.substr(0, end);
}

std::string_view remove_trailing_repeats(std::string_view text, std::string_view suffix) noexcept
{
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
    for (auto found = text.find(from); found != std::string_view::npos; found = text.find(from, position)) {
        result.append(text.substr(position, found - position));
        result.append(to);
        position = found + from.size();
    }
    result.append(text.substr(position));
    return result;
}

} // namespace corvantile::media
