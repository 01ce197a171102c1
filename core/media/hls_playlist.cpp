/*
 * Checks HLS playlist text and parses it into variants or segment URLs. Both parsers cut the text
 * with trimmed_lines, find URIs with is_uri_line and make them absolute with resolve_hls_uri; the
 * master parser also reads each stream tag through hls_attribute. Lines and attribute pieces are
 * views into the caller's text, while the results own their strings and may outlive it. Parsing
 * does not fail: what cannot be read leaves a field unset or a line skipped, and only the header
 * check reports an error.
 */
#include "core/media/hls_playlist.hpp"

#include "core/media/strict_number.hpp"
#include "core/media/variants.hpp"
#include "types/unicode.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <cstddef>

namespace corvantile::media {
namespace {

auto constexpr PlaylistHeader = std::string_view{"#EXTM3U"};
auto constexpr StreamInfTag = std::string_view{"#EXT-X-STREAM-INF:"};
auto constexpr PreviewChars = std::size_t{40};

// The views point into `text`, which must outlive them. A text that ends in a line feed gives one
// empty last line, and an empty text gives a single empty line; is_uri_line turns both down.
std::vector<std::string_view> trimmed_lines(std::string_view text)
{
    auto lines = std::vector<std::string_view>{};
    for (auto start = std::size_t{0}; start <= text.size();) {
        auto const end = text.find('\n', start);
        auto const line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        lines.push_back(types::trim_white_space(line));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The emptiness test must come first, since front() on an empty view is undefined.
bool is_uri_line(std::string_view line) noexcept
{
    return !line.empty() && line.front() != '#';
}

bool prints(char32_t code_point) noexcept
{
    // The plain space is in the space separator category refused below, so it is let through
    // first. Other spaces, such as U+00A0, are escaped to make them visible.
    if (code_point == U' ') {
        return true;
    }
    switch (u_charType(static_cast<UChar32>(code_point))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_GENERAL_OTHER_TYPES: // unassigned
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return false;
    default:
        return true;
    }
}

// The first PreviewChars characters of `text` in double quotes, with escapes that show what does not print.
std::string quoted_preview(std::string_view text)
{
    auto quoted = std::string{"\""};
    auto offset = std::size_t{0};
    for (auto count = std::size_t{0}; count < PreviewChars && offset < text.size(); ++count) {
        auto const start = offset;
        // Decoding moves `offset` on, so `start` keeps where the character began and the loop
        // counts characters, not bytes.
        auto const code_point = types::next_code_point(text, offset).value_or(U'\uFFFD');
        switch (code_point) {
        case U'\\':
            quoted += "\\\\";
            break;
        case U'"':
            quoted += "\\\"";
            break;
        case U'\t':
            quoted += "\\t";
            break;
        case U'\r':
            quoted += "\\r";
            break;
        case U'\n':
            quoted += "\\n";
            break;
        case U'\0':
            quoted += "\\0";
            break;
        default:
            if (prints(code_point)) {
                quoted.append(text.substr(start, offset - start));
            } else {
                quoted += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code_point));
            }
        }
    }
    quoted += '"';
    return quoted;
}

} // namespace

types::Result<void> check_hls_playlist_text(std::string_view text)
{
    if (types::trim_white_space_start(text).starts_with(PlaylistHeader)) {
        return {};
    }
    return types::CoreError{types::CoreError::InvalidOperation{
        fmt::format("URL does not contain a valid HLS playlist (got {} bytes, starts with {})", text.size(),
                    quoted_preview(text))}};
}

bool is_master_playlist(std::string_view text) noexcept
{
    // A master that lists only I-frame streams is still a master: read as a media playlist it would give one
    // variant without segments.
    return text.find("#EXT-X-STREAM-INF") != std::string_view::npos ||
           text.find("#EXT-X-I-FRAME-STREAM-INF") != std::string_view::npos;
}

std::optional<std::string> hls_attribute(std::string_view attributes, std::string_view name)
{
    auto found = std::optional<std::string>{};
    auto const consider = [&](std::string_view piece) {
        piece = types::trim_white_space(piece);
        // The second substr gives an empty view when the piece is just the name, so nothing is
        // read past its end. Once a value is found, later duplicates are ignored.
        if (found || !piece.starts_with(name) || piece.substr(name.size()).substr(0, 1) != "=") {
            return;
        }
        auto value = piece.substr(name.size() + 1);
        while (value.starts_with('"')) {
            value.remove_prefix(1);
        }
        while (value.ends_with('"')) {
            value.remove_suffix(1);
        }
        found = std::string{value};
    };

    // The quote state keeps a quoted comma from cutting:
    // BANDWIDTH=1280000,CODECS="avc1.4d401f,mp4a.40.2" gives two pieces, not three. After an
    // unclosed quote, the rest of the list is one piece.
    auto inside_quotes = false;
    auto piece_start = std::size_t{0};
    for (auto i = std::size_t{0}; i < attributes.size(); ++i) {
        if (attributes[i] == '"') {
            inside_quotes = !inside_quotes;
        } else if (attributes[i] == ',' && !inside_quotes) {
            consider(attributes.substr(piece_start, i - piece_start));
            piece_start = i + 1;
        }
    }
    // The last piece has no comma after it, so the loop has not considered it.
    if (piece_start < attributes.size()) {
        consider(attributes.substr(piece_start));
    }
    return found;
}

std::string resolve_hls_uri(url::Url const& base, std::string_view uri)
{
    if (uri.starts_with("http://") || uri.starts_with("https://")) {
        return std::string{uri};
    }
    auto resolved = base.resolve(uri);
    return resolved ? resolved->href() : std::string{uri};
}

std::vector<types::MediaVariant> parse_master_playlist(std::string_view text, url::Url const& base)
{
    auto const lines = trimmed_lines(text);
    auto variants = std::vector<types::MediaVariant>{};
    for (auto i = std::size_t{0}; i < lines.size(); ++i) {
        if (!lines[i].starts_with(StreamInfTag)) {
            continue;
        }
        auto const attributes = lines[i].substr(StreamInfTag.size());
        auto uri_line = i + 1;
        while (uri_line < lines.size() && !is_uri_line(lines[uri_line])) {
            ++uri_line;
        }
        if (uri_line == lines.size()) {
            // With no URI line left after this tag, no later tag can have one either, so the whole
            // scan ends.
            break;
        }

        auto variant = types::MediaVariant{};
        if (auto const bandwidth = hls_attribute(attributes, "BANDWIDTH")) {
            variant.bandwidth = parse_strict_u64(*bandwidth);
        }
        // "1280x720" splits at index 4 into 1280 and 720. A value with no "x" or with two, such as
        // "1280x720x1", leaves both fields unset.
        if (auto const resolution = hls_attribute(attributes, "RESOLUTION")) {
            if (auto const x = resolution->find('x');
                x != std::string::npos && resolution->find('x', x + 1) == std::string::npos) {
                variant.width = parse_strict_u32(std::string_view{*resolution}.substr(0, x));
                variant.height = parse_strict_u32(std::string_view{*resolution}.substr(x + 1));
            }
        }
        variant.codecs = hls_attribute(attributes, "CODECS");
        variant.url = resolve_hls_uri(base, lines[uri_line]);
        variant.label = hls_variant_label(variant.height, variant.bandwidth);
        // Either dimension is enough to count as video, so a half-readable RESOLUTION does not
        // make the variant audio-only.
        variant.audio_only = !variant.width && !variant.height;
        variants.push_back(std::move(variant));
        // Goes on after the URI line, so stream tags passed over on the way to it are not read
        // again.
        i = uri_line;
    }
    // Callers rely on this order: resolve_hls takes the front element as the best variant.
    sort_hls_variants(variants);
    return variants;
}

std::vector<std::string> parse_media_playlist(std::string_view text, url::Url const& base)
{
    auto segments = std::vector<std::string>{};
    for (auto const line : trimmed_lines(text)) {
        if (is_uri_line(line)) {
            segments.push_back(resolve_hls_uri(base, line));
        }
    }
    return segments;
}

} // namespace corvantile::media
