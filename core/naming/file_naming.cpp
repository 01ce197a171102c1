#include "core/naming/file_naming.hpp"

#include "core/url/percent_encoding.hpp"
#include "core/url/url.hpp"
#include "types/unicode.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>

namespace corvantile::naming {

namespace {

// Device names Windows reserves in every folder, whatever the extension after them.
auto constexpr ReservedDeviceNames = std::array<std::string_view, 22>{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

bool is_ascii_letter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

char ascii_upper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

bool is_reserved_device_name(std::string_view stem) noexcept
{
    return std::any_of(ReservedDeviceNames.begin(), ReservedDeviceNames.end(),
                       [stem](std::string_view reserved) { return equals_ignoring_ascii_case(stem, reserved); });
}

// Characters Windows refuses in a name, and the C0 and C1 controls.
bool is_replaced(char32_t c) noexcept
{
    switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
        return true;
    default:
        return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    }
}

// The controls that reorder the text around them when it is shown: embeddings and overrides (U+202A to U+202E),
// isolates (U+2066 to U+2069) and the marks U+200E, U+200F and U+061C. Inside a name they make it read as another
// one ("invoice\u202Efdp.exe" shows as "invoiceexe.pdf"), and no name needs them.
bool is_bidi_control(char32_t c) noexcept
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// Code points of `text`, with U+FFFD for each ill-formed sequence.
std::u32string decode(std::string_view text)
{
    auto result = std::u32string{};
    result.reserve(text.size());
    for (auto offset = std::size_t{0}; offset < text.size();) {
        result.push_back(types::next_code_point(text, offset).value_or(U'\uFFFD'));
    }
    return result;
}

std::string encode(std::u32string_view text)
{
    auto result = std::string{};
    result.reserve(text.size());
    for (auto const c : text) {
        result += types::encode_utf8(c);
    }
    return result;
}

std::u32string_view trim_white_space_end(std::u32string_view text) noexcept
{
    while (!text.empty() && types::is_white_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::u32string_view trim_white_space(std::u32string_view text) noexcept
{
    while (!text.empty() && types::is_white_space(text.front())) {
        text.remove_prefix(1);
    }
    return trim_white_space_end(text);
}

// Shortens a name longer than MaxFilenameChars; an extension survives the cut.
std::u32string shorten(std::u32string name)
{
    auto const utf8 = encode(name);
    auto const parts = split_file_extension(utf8);
    if (!parts.extension) {
        name.resize(MaxFilenameChars);
        return name;
    }
    // An extension is ASCII, so its length in bytes is its length in characters.
    auto const extension =
        std::u32string{name.end() - static_cast<std::ptrdiff_t>(parts.extension->size()), name.end()};
    auto const kept = MaxFilenameChars - 1 - extension.size();
    auto stem = std::u32string{trim_white_space_end(std::u32string_view{name}.substr(0, kept))};
    return stem + U'.' + extension;
}

} // namespace

bool is_unsafe_filename(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return true; // each names the folder itself, or its parent
    }
    auto const decoded = decode(name);
    return std::any_of(decoded.begin(), decoded.end(), is_replaced);
}

std::string without_bidi_controls(std::string_view name)
{
    auto decoded = decode(name);
    if (std::none_of(decoded.begin(), decoded.end(), is_bidi_control)) {
        return std::string{name};
    }
    std::erase_if(decoded, is_bidi_control);
    return encode(decoded);
}

FilenameParts split_file_extension(std::string_view name) noexcept
{
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {name, std::nullopt};
    }
    auto const extension = name.substr(dot + 1);
    auto const is_valid = !extension.empty() && extension.size() <= MaxExtensionChars &&
                          std::all_of(extension.begin(), extension.end(),
                                      [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); }) &&
                          std::any_of(extension.begin(), extension.end(), is_ascii_letter);
    if (!is_valid) {
        return {name, std::nullopt};
    }
    return {name.substr(0, dot), extension};
}

std::optional<std::string> sanitize_filename(std::string_view input)
{
    auto const separator = input.find_last_of("/\\");
    auto const last_part = separator == std::string_view::npos ? input : input.substr(separator + 1);

    auto decoded = decode(last_part);
    std::erase_if(decoded, is_bidi_control);
    auto name = std::u32string{trim_white_space(decoded)};
    if (name.empty() || name == U"." || name == U"..") {
        return std::nullopt;
    }

    std::replace_if(name.begin(), name.end(), is_replaced, U'_');

    auto view = trim_white_space(name);
    while (!view.empty() && (view.back() == U'.' || view.back() == U' ')) {
        view.remove_suffix(1);
    }
    view = trim_white_space(view);
    if (view.empty()) {
        return std::nullopt;
    }
    name = std::u32string{view};

    auto result = encode(name);
    auto const parts = split_file_extension(result);
    if (is_reserved_device_name(parts.stem)) {
        // A device name and an extension are short enough that the new name needs no shortening.
        return parts.extension ? fmt::format("_{}.{}", parts.stem, *parts.extension) : fmt::format("_{}", parts.stem);
    }
    if (name.size() > MaxFilenameChars) {
        return encode(shorten(std::move(name)));
    }
    return result;
}

std::optional<std::string> filename_from_url(url::Url const& url)
{
    auto const path = url.path();
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    auto const segments = url.path_segments();
    auto const last = std::find_if(segments.rbegin(), segments.rend(), [](auto const& s) { return !s.empty(); });
    if (last == segments.rend()) {
        return std::nullopt;
    }
    auto decoded = url::percent_decode(*last);
    return sanitize_filename(types::is_valid_utf8(decoded) ? decoded : *last);
}

std::string unquote_quoted_string(std::string_view value)
{
    auto const trimmed = types::trim_white_space(value);
    if (trimmed.size() < 2 || trimmed.front() != '"' || trimmed.back() != '"') {
        return std::string{trimmed};
    }
    auto const quoted = trimmed.substr(1, trimmed.size() - 2);
    auto result = std::string{};
    result.reserve(quoted.size());
    for (auto i = std::size_t{0}; i < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            result += quoted[i];
        } else if (i + 1 < quoted.size()) {
            // The escaped character is copied as it is; the bytes of a longer UTF-8 sequence follow unchanged.
            result += quoted[++i];
        }
        // A backslash right before the closing quote drops out and ends the text.
    }
    return result;
}

} // namespace corvantile::naming
