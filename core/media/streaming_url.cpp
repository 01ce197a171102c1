/*
 * Classifies links by two text tests, one for HLS and one for DASH, run on the lower-cased part
 * before the query. The public functions differ in which test goes first and in what an unmatched
 * link gives.
 */
#include "core/media/streaming_url.hpp"

#include "types/unicode.hpp"

#include <string>

namespace corvantile::media {
namespace {

std::string lowered_before_query(std::string_view url)
{
    // Without a "?", find gives npos and substr keeps the whole link.
    return types::to_lower_full(url.substr(0, url.find('?')));
}

bool names_dash_manifest(std::string_view lowered)
{
    return lowered.ends_with(".mpd") || lowered.find(".mpd/") != std::string_view::npos;
}

bool names_hls_playlist(std::string_view lowered)
{
    return lowered.ends_with(".m3u8") || lowered.find(".m3u8/") != std::string_view::npos;
}

} // namespace

bool is_streaming_url(std::string_view url)
{
    auto const lowered = lowered_before_query(url);
    auto const view = std::string_view{lowered};
    return names_hls_playlist(view) || names_dash_manifest(view);
}

std::optional<types::MediaProtocol> streaming_protocol(std::string_view url)
{
    auto const lowered = lowered_before_query(url);
    if (names_hls_playlist(lowered)) {
        return types::MediaProtocol::Hls;
    }
    if (names_dash_manifest(lowered)) {
        return types::MediaProtocol::Dash;
    }
    return std::nullopt;
}

types::MediaProtocol reader_for_link(std::string_view url)
{
    // Only the DASH test counts here: "a.m3u8/b.mpd" gives Dash, though streaming_protocol gives
    // Hls for it.
    return names_dash_manifest(lowered_before_query(url)) ? types::MediaProtocol::Dash : types::MediaProtocol::Hls;
}

} // namespace corvantile::media
