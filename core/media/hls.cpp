/*
 * Fetches HLS playlists and turns them into quality variants or segment URLs. Both
 * list_hls_variants and resolve_hls go through fetch_hls_playlist, take the base URL from the
 * answer, and then branch on whether the text is a master or a media playlist. The parsing itself
 * is left to the functions of hls_playlist.hpp.
 */
#include "core/media/hls.hpp"

#include "core/media/hls_playlist.hpp"
#include "core/url/url.hpp"

#include <utility>

namespace corvantile::media {
namespace {

using types::CoreError;

types::Result<url::Url> base_url_of(FetchedText const& fetched)
{
    auto base = url::Url::parse(fetched.final_url);
    if (!base) {
        return CoreError{CoreError::InvalidUrl{base.error().message}};
    }
    return std::move(*base);
}

} // namespace

boost::asio::awaitable<types::Result<FetchedText>>
fetch_hls_playlist(http::Client client, std::string url, http::HeaderList headers)
{
    auto fetched = co_await fetch_manifest_text(std::move(client), std::move(url), std::move(headers),
                                                "Failed to fetch HLS playlist: ");
    if (!fetched) {
        co_return fetched.error();
    }
    // Checked before a caller sees the text: an HTML page served in place of a playlist fails
    // here, where the media parser would take its lines for segment URIs.
    if (auto const checked = check_hls_playlist_text(fetched->text); !checked) {
        co_return checked.error();
    }
    co_return std::move(*fetched);
}

boost::asio::awaitable<types::Result<std::vector<types::MediaVariant>>>
list_hls_variants(http::Client client, std::string link, http::HeaderList headers)
{
    // `link` is copied, not moved, because a media playlist needs it below as the variant's URL.
    auto const fetched = co_await fetch_hls_playlist(std::move(client), link, std::move(headers));
    if (!fetched) {
        co_return fetched.error();
    }
    auto const base = base_url_of(*fetched);
    if (!base) {
        co_return base.error();
    }
    if (!is_master_playlist(fetched->text)) {
        auto variant = types::MediaVariant{};
        variant.url = std::move(link);
        variant.label = "Default";
        co_return std::vector<types::MediaVariant>{std::move(variant)};
    }
    auto variants = parse_master_playlist(fetched->text, *base);
    if (variants.empty()) {
        co_return CoreError{CoreError::InvalidOperation{"No variants found in HLS master playlist"}};
    }
    co_return variants;
}

boost::asio::awaitable<types::Result<std::vector<std::string>>>
resolve_hls(http::Client client, types::MediaVariant variant, http::HeaderList headers)
{
    // The client and headers are copied because a nested master needs them for a second fetch,
    // which may then move them.
    auto const fetched = co_await fetch_hls_playlist(client, variant.url, headers);
    if (!fetched) {
        co_return fetched.error();
    }
    auto const base = base_url_of(*fetched);
    if (!base) {
        co_return base.error();
    }
    if (!is_master_playlist(fetched->text)) {
        co_return parse_media_playlist(fetched->text, *base);
    }

    auto const nested = parse_master_playlist(fetched->text, *base);
    if (nested.empty()) {
        co_return CoreError{CoreError::InvalidOperation{"Empty HLS master playlist"}};
    }
    // parse_master_playlist sorts best first, so the front is the best variant; the check above
    // makes sure there is one.
    auto const media = co_await fetch_hls_playlist(std::move(client), nested.front().url, std::move(headers));
    if (!media) {
        co_return media.error();
    }
    // Segments are relative to the second playlist, not the first: with the master at
    // /a/master.m3u8 and this one at /b/v.m3u8, "1.ts" means /b/1.ts.
    auto const media_base = base_url_of(*media);
    if (!media_base) {
        co_return media_base.error();
    }
    // A master again (one that names itself, two that name each other) has no segments to give: its lines are
    // playlists, which would be joined into a "stream" of playlist text. Reading stops here, so no cycle of
    // masters is followed any further.
    if (is_master_playlist(media->text)) {
        co_return CoreError{CoreError::InvalidOperation{"The HLS variant is itself a master playlist"}};
    }
    co_return parse_media_playlist(media->text, *media_base);
}

} // namespace corvantile::media
