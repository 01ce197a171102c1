#include "core/naming/file_naming.hpp"

#include "core/url/percent_encoding.hpp"
#include "core/url/url.hpp"
#include "types/unicode.hpp"

#include <fmt/core.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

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

// Characters that show as nothing, or as a blank, without being White_Space: a run of them pads a name as well as
// spaces do ("invoice.pdf", 150 Hangul fillers, ".exe" shows as "invoice.pdf").
struct CodePointRange
{
    char32_t first;
    char32_t last;
};

auto constexpr InvisibleFillers = std::array{
    CodePointRange{0x00AD, 0x00AD},   // soft hyphen
    CodePointRange{0x034F, 0x034F},   // combining grapheme joiner
    CodePointRange{0x115F, 0x1160},   // Hangul choseong and jungseong fillers
    CodePointRange{0x17B4, 0x17B5},   // Khmer inherent vowels
    CodePointRange{0x180E, 0x180E},   // Mongolian vowel separator
    CodePointRange{0x200B, 0x200D},   // zero width space, non-joiner and joiner
    CodePointRange{0x2060, 0x2064},   // word joiner and the invisible operators
    CodePointRange{0x2800, 0x2800},   // Braille pattern blank
    CodePointRange{0x3164, 0x3164},   // Hangul filler
    CodePointRange{0xFEFF, 0xFEFF},   // zero width no-break space
    CodePointRange{0xFFA0, 0xFFA0},   // halfwidth Hangul filler
    CodePointRange{0x1BCA0, 0x1BCA3}, // shorthand format controls
    CodePointRange{0x1D173, 0x1D17A}, // musical symbol format controls
};

bool is_invisible_filler(char32_t c) noexcept
{
    return std::any_of(InvisibleFillers.begin(), InvisibleFillers.end(),
                       [c](CodePointRange range) { return c >= range.first && c <= range.last; });
}

bool is_blank(char32_t c) noexcept
{
    return types::is_white_space(c) || is_invisible_filler(c);
}

bool is_joiner(char32_t c) noexcept
{
    return c == 0x200C || c == 0x200D;
}

// Each run of blanks as one space, but for a lone white-space character or a lone joiner between two
// characters that are not blanks, which stays (file_naming.hpp, BLANKS).
std::u32string collapse_blanks(std::u32string_view text)
{
    auto result = std::u32string{};
    result.reserve(text.size());
    for (auto i = std::size_t{0}; i < text.size();) {
        if (!is_blank(text[i])) {
            result.push_back(text[i++]);
            continue;
        }
        auto end = i + 1;
        while (end < text.size() && is_blank(text[end])) {
            ++end;
        }
        auto const lone = end == i + 1 && i > 0 && end < text.size();
        auto const kept = lone && (!is_invisible_filler(text[i]) || is_joiner(text[i]));
        result.push_back(kept ? text[i] : U' ');
        i = end;
    }
    return result;
}

std::size_t code_point_count(std::string_view utf8) noexcept
{
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// The longest start of `text` (valid UTF-8) with at most `max_chars` code points and `max_bytes` bytes that ends
// at a grapheme cluster boundary; when the first cluster alone is longer, the longest such start of whole code
// points.
std::string_view fitting_start(std::string_view text, std::size_t max_chars, std::size_t max_bytes)
{
    auto const fits = [&](std::size_t bytes) {
        return bytes <= max_bytes && code_point_count(text.substr(0, bytes)) <= max_chars;
    };
    if (fits(text.size())) {
        return text;
    }
    auto status = U_ZERO_ERROR;
    auto* const utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    auto const clusters = std::unique_ptr<icu::BreakIterator>{
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)};
    auto kept = std::size_t{0};
    if (U_SUCCESS(status)) {
        clusters->setText(utext, status);
        for (auto boundary = clusters->next(); U_SUCCESS(status) && boundary != icu::BreakIterator::DONE;
             boundary = clusters->next()) {
            auto const bytes = static_cast<std::size_t>(boundary);
            if (!fits(bytes)) {
                break;
            }
            kept = bytes;
        }
    }
    utext_close(utext);
    if (kept == 0) {
        for (auto offset = std::size_t{0}; offset < text.size();) {
            static_cast<void>(types::next_code_point(text, offset));
            if (!fits(offset)) {
                break;
            }
            kept = offset;
        }
    }
    return text.substr(0, kept);
}

bool is_within_limits(std::string_view name) noexcept
{
    return name.size() <= MaxFilenameBytes && code_point_count(name) <= MaxFilenameChars;
}

// Cuts a name over the limits; an extension survives the cut (file_naming.hpp, SHORTENING).
std::string shorten(std::string_view name)
{
    auto const parts = split_file_extension(name);
    if (!parts.extension) {
        return std::string{fitting_start(name, MaxFilenameChars, MaxFilenameBytes)};
    }
    // An extension is ASCII, so its length in bytes is its length in characters.
    auto const room = 1 + parts.extension->size();
    auto const stem = decode(fitting_start(parts.stem, MaxFilenameChars - room, MaxFilenameBytes - room));
    return encode(trim_white_space_end(stem)) + '.' + std::string{*parts.extension};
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
    auto name = std::u32string{trim_white_space(collapse_blanks(decoded))};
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
    if (!is_within_limits(result)) {
        return shorten(result);
    }
    return result;
}

std::string fit_filename_limits(std::string_view name)
{
    return is_within_limits(name) ? std::string{name} : shorten(types::to_valid_utf8(name));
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
