/*
 * Builds the JSON texts that ask the page to open a dialog, one function for each kind of
 * hand-over. Optional request fields go through one helper that writes null when they are absent.
 * The media payload additionally chooses which link and which file name to propose, each in a
 * function of its own that reads only the request.
 */
#include "apps/desktop/browser_server/dialog_payloads.hpp"

#include "core/core.hpp"
#include "types/enum_table.hpp"
#include "types/json/json_text.hpp"
#include "types/unicode.hpp"

#include <algorithm>
#include <array>

namespace corvantile::desktop::browser {

namespace {

using types::json::Json;

// Matched against the whole lowered name, so "Index" counts as a playlist while "index.html" does
// not.
auto constexpr PlaylistNames =
    std::array{std::string_view{"index"}, std::string_view{"master"}, std::string_view{"playlist"}};
auto constexpr UntitledMediaName = std::string_view{"video"};

template<class T>
Json optional_value(std::optional<T> const& value)
{
    return value ? Json(*value) : Json(nullptr);
}

bool names_only_a_playlist(std::string_view name)
{
    // Lowering once makes both the suffix and the name tests ignore case: "Master.M3U8" is tested
    // as "master.m3u8".
    auto const lowered = types::to_lower_full(name);
    auto const view = std::string_view{lowered};
    return view.ends_with(".m3u8") || view.ends_with(".mpd") ||
           std::find(PlaylistNames.begin(), PlaylistNames.end(), view) != PlaylistNames.end();
}

} // namespace

std::string show_dialog_payload(types::ShowDialogRequest const& request)
{
    // One lookup decides both media fields, so they are either both set or both null.
    auto const protocol = core::streaming_protocol_of(request.url);
    return types::json::dump_compact(Json{
        {"cookies", optional_value(request.cookies)},
        {"filename", optional_value(request.filename)},
        {"media_master_url", protocol ? Json(request.url) : Json(nullptr)},
        {"media_protocol", protocol ? Json(types::enum_word(*protocol)) : Json(nullptr)},
        {"referrer", optional_value(request.referrer)},
        {"url", request.url},
    });
}

std::string single_link_payload(std::string const& url, std::optional<std::string> const& referrer)
{
    return types::json::dump_compact(Json{{"referrer", optional_value(referrer)}, {"url", url}});
}

std::string batch_payload(std::vector<std::string> const& urls)
{
    return types::json::dump_compact(Json(urls));
}

// Returns a reference into `request`, which must outlive its use; do not pass a temporary and keep
// the result.
std::string const& proposed_media_url(types::MediaDownloadRequest const& request)
{
    auto const& media = request.media;
    // The index comes from the request and is checked before use: with 3 variants, 2 picks the
    // last one and 3 falls back to the master link. For other protocols the master link stays, and
    // the index still travels in the payload as `variant_index`.
    if (media.protocol == types::MediaProtocol::Direct && request.variant_index &&
        *request.variant_index < media.variants.size()) {
        return media.variants[*request.variant_index].url;
    }
    return media.master_url;
}

std::optional<std::string> proposed_media_filename(types::MediaDownloadRequest const& request)
{
    // The choice is made before the playlist test. With the output name "master.m3u8" and the
    // media name "clip.mp4", the first is taken and rejected, and the page title decides;
    // "clip.mp4" is not tried.
    auto const& candidate = request.output_filename ? request.output_filename : request.media.filename;
    if (candidate && !names_only_a_playlist(*candidate)) {
        return candidate;
    }
    if (!request.media.page_title) {
        return std::nullopt;
    }
    // The fallback name applies only when a title was sent but gave no usable name; with no title
    // at all the proposal is already none.
    return core::media_name_from_page_title(*request.media.page_title).value_or(std::string{UntitledMediaName});
}

std::string media_dialog_payload(types::MediaDownloadRequest const& request)
{
    auto const& media = request.media;
    return types::json::dump_compact(Json{
        {"cookies", optional_value(media.cookies)},
        {"filename", optional_value(proposed_media_filename(request))},
        {"media_master_url", media.master_url},
        {"media_page_title", optional_value(media.page_title)},
        {"media_protocol", types::enum_word(media.protocol)},
        {"referrer", optional_value(media.referrer)},
        {"url", proposed_media_url(request)},
        {"variant_index", optional_value(request.variant_index)},
    });
}

} // namespace corvantile::desktop::browser
