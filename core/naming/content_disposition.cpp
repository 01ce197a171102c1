/*
 * Takes a suggested file name out of a Content-Disposition value. The header is split into
 * parameters, the first plain and the first extended name are gathered in one pass, and the choice
 * between them falls only after the last parameter. The readability check stands apart, and the
 * extraction does not call it.
 */
#include "core/naming/content_disposition.hpp"

#include "core/naming/file_naming.hpp"
#include "core/url/percent_encoding.hpp"
#include "core/url/url_input.hpp"
#include "types/unicode.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvantile::naming {

namespace {

// The parameters of the header, split at each ";" outside a quoted stretch.
std::vector<std::string_view> split_parameters(std::string_view header)
{
    auto parameters = std::vector<std::string_view>{};
    auto quoted = false;
    auto start = std::size_t{0};
    for (auto i = std::size_t{0}; i < header.size(); ++i) {
        auto const c = header[i];
        if (quoted && c == '\\') {
            // After a backslash at the very end this moves past the last character, and the loop
            // then stops.
            ++i; // the escaped character is literal
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            parameters.push_back(header.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last parameter has no ";" after it, so it is added here. A quote that is never closed
    // makes the rest of the header part of it.
    parameters.push_back(header.substr(std::min(start, header.size())));
    return parameters;
}

// The name of an RFC 5987 extended value ("UTF-8'en'%E2%82%AC.txt"), or none when it is not usable.
std::optional<std::string> decode_extended_value(std::string_view value)
{
    auto const unquoted = unquote_quoted_string(value);
    auto const text = std::string_view{unquoted};
    auto const first = text.find('\'');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    // US-ASCII is a subset of UTF-8, so the single UTF-8 check below serves every charset let
    // through here.
    auto const charset = url::detail::ascii_lowercase(text.substr(0, first));
    if (!charset.empty() && charset != "utf-8" && charset != "us-ascii") {
        return std::nullopt;
    }
    // The language between the two apostrophes is skipped. Later apostrophes belong to the name:
    // "UTF-8'en'it's.txt" gives "it's.txt".
    auto const second = text.find('\'', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    // Validity is checked after decoding, since "%FF" is plain ASCII until it becomes the byte
    // 0xFF.
    auto decoded = url::percent_decode(text.substr(second + 1));
    if (!types::is_valid_utf8(decoded)) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace

std::optional<std::string> filename_from_content_disposition(std::string_view header)
{
    auto plain = std::optional<std::string>{};
    auto extended = std::optional<std::string>{};
    auto seen_plain = false;
    auto seen_extended = false;
    for (auto const parameter : split_parameters(header)) {
        // Only the first "=" separates, so a value may hold more of them.
        auto const equals = parameter.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        auto const name = url::detail::ascii_lowercase(types::trim_white_space(parameter.substr(0, equals)));
        auto const value = types::trim_white_space(parameter.substr(equals + 1));
        if (name == "filename" && !seen_plain) {
            // Set before the value is checked, so an unusable first name still shuts out later
            // ones.
            seen_plain = true;
            // Servers send UTF-8 names here unencoded, and browsers take them; other bytes name nothing sure.
            if (auto unquoted = unquote_quoted_string(value); types::is_valid_utf8(unquoted)) {
                plain = std::move(unquoted);
            }
        } else if (name == "filename*" && !seen_extended) {
            seen_extended = true;
            extended = decode_extended_value(value);
        }
    }
    // Position does not matter: filename="a.txt" and filename*=UTF-8''b.txt give "b.txt" in either
    // order.
    return extended ? extended : plain;
}

bool is_readable_content_disposition(std::string_view header) noexcept
{
    auto const is_control = [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for controls below
        // 0x20, refusing every name beyond ASCII.
        auto const code = static_cast<unsigned char>(c);
        return (code < 0x20 && c != '\t') || code == 0x7F;
    };
    return types::is_valid_utf8(header) && std::none_of(header.begin(), header.end(), is_control);
}

} // namespace corvantile::naming
