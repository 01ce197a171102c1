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

// The DASH reader: a manifest link to its Representations as quality variants, and a chosen variant to its
// initialization and media segment URLs.
//
// MODEL
//   Manifests are fetched with the caller's client and extra headers, read whole and parsed by mpd_parser.hpp.
//   Three ways of addressing segments are understood (dash_segments.hpp): a template with a fixed segment
//   duration and $Number$, a segment list, and one BaseURL per Representation. Relative URLs are resolved
//   against the URL that answered. Nothing is retried or logged.
//
//   A variant of a Representation with a BaseURL carries that URL and is fetched as one file. Any other variant
//   carries the manifest link: resolving fetches the manifest again and rebuilds the segments of the first
//   Representation that matches the variant's height, bandwidth and codecs.
//
// Thread safety: the functions share nothing but the client; run any number at once.

// The manifest at `url`: fetch_manifest_text with "Failed to fetch MPD: {}". The text is not examined.
[[nodiscard]] boost::asio::awaitable<types::Result<FetchedText>>
fetch_mpd(http::Client client, std::string url, http::HeaderList headers);

// One variant per Representation: its height, width, bandwidth and codecs, audio-only when its MIME type begins
// with "audio", labelled with dash_variant_label; its url is its BaseURL resolved, else `link` as given. Sorted
// with sort_dash_variants; a manifest without Representations gives an empty list.
[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<types::MediaVariant>>>
list_dash_variants(http::Client client, std::string link, http::HeaderList headers);

// A variant whose url neither ends with ".mpd" nor contains ".mpd?" (case-sensitive) is one whole file: the
// result is that URL alone and nothing is fetched. Otherwise the manifest at that url gives dash_segment_urls.
[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<std::string>>>
resolve_dash(http::Client client, types::MediaVariant variant, http::HeaderList headers);

} // namespace corvantile::media
