#pragma once

#include "core/http/client.hpp"
#include "core/http/request.hpp"
#include "types/core_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <string>

namespace corvantile::media {

// The largest playlist or manifest body read. Real ones stay far below (a media playlist of a ten-hour stream
// in 2-second segments is about 2 MiB); the bound keeps a wrong link to a large file out of memory.
static auto constexpr MaxPlaylistBytes = std::size_t{16 * 1024 * 1024};

// A playlist or manifest as fetched: its text and the URL that answered (the request's URL, or the target of
// the last redirect), which is the base of the relative references inside.
struct FetchedText
{
    std::string text;
    std::string final_url;
};

// One GET of `url` with `headers` added in order, its whole body read as text (body_text.hpp).
//
// Fails with Network carrying the client's text when the request cannot be sent or the body cannot be read;
// with Server (the status, and `failure_prefix` followed by `url` as given) for a status outside 200 to 299;
// with InvalidOperation "Playlist larger than 16 MiB" for a body above MaxPlaylistBytes, found from
// Content-Length before anything is read when the server states it.
[[nodiscard]] boost::asio::awaitable<types::Result<FetchedText>>
fetch_manifest_text(http::Client client, std::string url, http::HeaderList headers, std::string failure_prefix);

} // namespace corvantile::media
