/*
 * Chooses the output name of a stream from candidates of falling quality. Each candidate comes
 * from a helper that may give nothing and then passes through sanitising, which may also give
 * nothing; either way the next one is tried, down to a fixed name. The placeholder tests share one
 * table of stems and work on lower-cased copies, while the names handed back keep their letter
 * case.
 */
#include "core/media/stream_names.hpp"

#include "core/media/unicode_text.hpp"
#include "core/naming/file_naming.hpp"
#include "core/url/url.hpp"
#include "types/unicode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace corvantile::media {
namespace {

auto constexpr PlaceholderStems = std::array<std::string_view, 4>{"index", "video", "master", "playlist"};
auto constexpr MaxPageTitleBytes = std::size_t{200};
auto constexpr FallbackName = std::string_view{"video.ts"};

bool is_placeholder_stem(std::string_view stem) noexcept
{
    // The comparison is exact, so callers pass a stem that is already lower-cased.
    return std::find(PlaceholderStems.begin(), PlaceholderStems.end(), stem) != PlaceholderStems.end();
}

std::optional<std::string> name_from_page_title(std::string const& page_title, std::string_view label_suffix)
{
    auto const title = page_title_name(page_title);
    if (!title) {
        return std::nullopt;
    }
    // The title's length limit was applied before this point, so the suffix and extension come on
    // top of it: "Talk" with " [720p]" gives "Talk [720p].ts".
    return fmt::format("{}{}.ts", *title, label_suffix);
}

std::optional<std::string> name_from_link(std::string_view link)
{
    auto const url = url::Url::parse(link);
    if (!url || !url->path().starts_with('/')) {
        return std::nullopt;
    }
    auto const pieces = url->path_segments();
    // Walks from the end towards the root: for "/show/ep1/hls/index.m3u8" it skips "index.m3u8"
    // and "hls" and gives "ep1.ts".
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        auto const lowered = types::to_lower_full(*piece);
        auto const view = std::string_view{lowered};
        if (piece->empty() || view.ends_with(".m3u8") || view.ends_with(".mpd") || view == "hls" || view == "dash") {
            continue;
        }
        if (piece->ends_with(".mp4") || piece->ends_with(".ts")) {
            return *piece;
        }
        return *piece + ".ts";
    }
    return std::nullopt;
}

std::optional<std::string> sanitized(std::optional<std::string> const& name)
{
    return name ? naming::sanitize_filename(*name) : std::nullopt;
}

} // namespace

std::optional<std::string> page_title_name(std::string_view page_title)
{
    auto replaced = std::string{page_title};
    // The replaced characters are all ASCII, which never occurs inside a multi-byte UTF-8
    // sequence, so working byte by byte leaves other characters whole.
    std::replace_if(
        replaced.begin(), replaced.end(),
        [](char c) { return std::string_view{"/\\:*?\"<>|"}.find(c) != std::string_view::npos; }, '_');
    auto const title = types::trim_white_space(replaced);
    if (title.empty() || title.size() > MaxPageTitleBytes) {
        return std::nullopt;
    }
    return std::string{title};
}

std::optional<std::string> clean_media_filename(std::optional<std::string> const& name)
{
    if (!name) {
        return std::nullopt;
    }
    auto const lowered = types::to_lower_full(*name);
    auto stem = std::string_view{lowered};
    if (stem.ends_with(".m3u8") || stem.ends_with(".mpd")) {
        return std::nullopt;
    }
    // Each suffix gets one turn, in this order. "index.mp4.ts" shrinks to "index" and is refused,
    // but "index.ts.mp4" stops at "index.ts" and is kept, because the turn of ".ts" has passed.
    for (auto const suffix : {".ts", ".mp4", ".m3u8", ".mpd"}) {
        stem = remove_trailing_repeats(stem, suffix);
    }
    if (stem.empty() || is_placeholder_stem(stem)) {
        return std::nullopt;
    }
    return name;
}

std::string media_label_suffix(std::string_view label)
{
    auto const lowered = types::to_lower_full(label);
    if (label.empty() || lowered == "default" || lowered == "unknown") {
        return {};
    }
    // Only the test above uses the lower-cased copy; the label is shown as given.
    return fmt::format(" [{}]", label);
}

std::string media_output_filename(std::optional<std::string> const& cleaned_name,
                                  std::optional<std::string> const& page_title,
                                  std::string_view label_suffix,
                                  std::string_view link)
{
    if (auto name = sanitized(cleaned_name)) {
        return std::move(*name);
    }
    if (page_title) {
        // The label suffix is used for this candidate only; names from the proposal or the link go
        // without it.
        if (auto name = sanitized(name_from_page_title(*page_title, label_suffix))) {
            return std::move(*name);
        }
    }
    if (auto name = sanitized(name_from_link(link))) {
        return std::move(*name);
    }
    return std::string{FallbackName};
}

std::string ensure_stream_extension(std::string_view name)
{
    if (name.ends_with(".ts") || name.ends_with(".mp4")) {
        return std::string{name};
    }
    // The removal is case-sensitive: "a.m3u8.m3u8" becomes "a.ts", while "a.M3U8" becomes
    // "a.M3U8.ts".
    return fmt::format("{}.ts", remove_trailing_repeats(name, ".m3u8"));
}

bool is_placeholder_media_name(std::string_view name)
{
    auto const lowered = types::to_lower_full(name);
    // The stem is a view into the lower-cased string, which must stay alive until the comparison
    // is done.
    auto const stem = remove_trailing_repeats(remove_trailing_repeats(lowered, ".ts"), ".mp4");
    return is_placeholder_stem(stem);
}

} // namespace corvantile::media
