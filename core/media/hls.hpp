#pragma once

#include "core/http/client.hpp"
#include "core/http/request.hpp"
#include "core/media/manifest_fetch.hpp"
#include "types/core_error.hpp"
#include "types/media_variant.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

namespace corvantile::media {

// The HLS reader: a link to its quality variants, and a chosen variant to its segment URLs.
//
// MODEL
//   Playlists are fetched with the caller's client (the streaming download's own) and extra headers (its Cookie
//   and Referer), read whole, and parsed by hls_playlist.hpp. Relative URIs are resolved against the URL that
//   answered, so a playlist behind a redirect finds its segments beside it. Nothing is retried or logged; every
//   failure is a CoreError for the caller to show.
//
// Thread safety: the functions share nothing but the client; run any number at once.

// The playlist at `url`: fetch_manifest_text with "Failed to fetch HLS playlist: {}", then
// check_hls_playlist_text. The text is given whole, leading white space included.
[[nodiscard]] boost::asio::awaitable<types::Result<FetchedText>>
fetch_hls_playlist(http::Client client, std::string url, http::HeaderList headers);

// A media playlist gives one variant: `link` as given, label "Default", nothing else known, not audio-only. A
// master playlist gives its variants, best first, or fails with InvalidOperation "No variants found in HLS master
// playlist". An answering URL that does not parse fails with InvalidUrl.
[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<types::MediaVariant>>>
list_hls_variants(http::Client client, std::string link, http::HeaderList headers);

// The segment URLs of the variant's `url` (the only field read), possibly none. When that URL leads to another
// master playlist, the best variant of that one is fetched and its lines are the result; an empty master fails
// with InvalidOperation "Empty HLS master playlist", and a best variant that is a master playlist as well (a
// master that names itself, two that name each other) with InvalidOperation "The HLS variant is itself a master
// playlist". At most two playlists are fetched.
[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<std::string>>>
resolve_hls(http::Client client, types::MediaVariant variant, http::HeaderList headers);

} // namespace corvantile::media
