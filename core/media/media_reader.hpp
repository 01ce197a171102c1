#pragma once

#include "core/http/client.hpp"
#include "core/http/request.hpp"
#include "types/core_error.hpp"
#include "types/media_variant.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

namespace corvantile::media {

// The reader of a streaming link, chosen by reader_for_link (streaming_url.hpp): the DASH reader for a link to
// a ".mpd" manifest, the HLS reader for every other link. Listing and resolving of one link always take the same
// reader, whatever the chosen variant's own URL looks like.

[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<types::MediaVariant>>>
list_media_variants(http::Client client, std::string link, http::HeaderList headers);

[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<std::string>>>
resolve_media_variant(http::Client client, std::string link, types::MediaVariant variant, http::HeaderList headers);

} // namespace corvantile::media
