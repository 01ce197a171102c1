/*
 * Finds the encoding of a fetched body and converts it to UTF-8. content_type_charset extracts a
 * label from the header value, and decode_body_text weighs it against a byte-order mark in the
 * body. UTF-8 input is repaired directly, while other encodings go through ICU, with repair as
 * UTF-8 as the fallback for a failed label.
 */
#include "core/media/body_text.hpp"

#include "types/unicode.hpp"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

namespace corvantile::media {
namespace {

auto constexpr Utf8Bom = std::string_view{"\xEF\xBB\xBF"};
auto constexpr Utf16LeBom = std::string_view{"\xFF\xFE"};
auto constexpr Utf16BeBom = std::string_view{"\xFE\xFF"};

// Labels are stored in lower case because the lookup compares them with an already lowered label.
auto constexpr Windows1252Labels = std::array<std::string_view, 17>{
    "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
    "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
    "us-ascii",       "windows-1252", "x-cp1252"};
auto constexpr Utf8Labels = std::array<std::string_view, 3>{"unicode-1-1-utf-8", "utf-8", "utf8"};

std::string_view trim_ascii(std::string_view text) noexcept
{
    auto const blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string ascii_lower(std::string_view text)
{
    auto lowered = std::string{text};
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lowered;
}

template<std::size_t N>
bool contains(std::array<std::string_view, N> const& labels, std::string_view label) noexcept
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// The bytes converted from `encoding` by ICU, or nothing when ICU does not know the encoding.
std::optional<std::string> convert_to_utf8(std::string_view bytes, char const* encoding)
{
    // ICU takes a 32-bit length, so input beyond INT32_MAX bytes is cut off there.
    auto const length = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    auto status = U_ZERO_ERROR;
    // A first pass without a buffer measures the output. Overflow is therefore its normal result,
    // and other failures, such as an unknown encoding, end the conversion.
    auto const needed = ucnv_convert("UTF-8", encoding, nullptr, 0, bytes.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    auto converted = std::string(static_cast<std::size_t>(needed), '\0');
    // ICU functions return at once when handed a failed status, so the overflow must be cleared
    // before the second pass.
    status = U_ZERO_ERROR;
    // The buffer fits the text exactly, with no room for a terminator; ICU reports that as a
    // warning, which U_FAILURE does not count.
    ucnv_convert("UTF-8", encoding, converted.data(), needed, bytes.data(), length, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return types::to_valid_utf8(converted);
}

} // namespace

std::optional<std::string> content_type_charset(std::string_view content_type)
{
    auto rest = content_type;
    while (!rest.empty()) {
        auto const end = rest.find(';');
        // For text/html; Charset="UTF-8" the first piece has no equals sign and is skipped, and
        // the second yields UTF-8 with its case kept. The first charset parameter wins.
        auto const parameter = trim_ascii(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        auto const equals = parameter.find('=');
        if (equals == std::string_view::npos || ascii_lower(trim_ascii(parameter.substr(0, equals))) != "charset") {
            continue;
        }
        auto value = trim_ascii(parameter.substr(equals + 1));
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string{value};
    }
    return std::nullopt;
}

std::string decode_body_text(std::string_view bytes, std::optional<std::string_view> charset)
{
    if (bytes.starts_with(Utf8Bom)) {
        return types::to_valid_utf8(bytes.substr(Utf8Bom.size()));
    }
    if (bytes.starts_with(Utf16LeBom) || bytes.starts_with(Utf16BeBom)) {
        auto const* encoding = bytes.starts_with(Utf16LeBom) ? "UTF-16LE" : "UTF-16BE";
        return convert_to_utf8(bytes.substr(2), encoding).value_or(std::string{});
    }
    auto const label = charset ? ascii_lower(trim_ascii(*charset)) : std::string{};
    if (label.empty() || contains(Utf8Labels, label)) {
        return types::to_valid_utf8(bytes);
    }
    // Under windows-1252 byte 0x80 reads as the euro sign, where Latin-1 has a control character.
    // The c_str pointer stays valid because label outlives the conversion.
    auto const* encoding = contains(Windows1252Labels, label) ? "windows-1252" : label.c_str();
    if (auto converted = convert_to_utf8(bytes, encoding)) {
        return std::move(*converted);
    }
    return types::to_valid_utf8(bytes);
}

} // namespace corvantile::media
