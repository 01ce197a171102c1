/*
 * Routes listing and resolving to either the DASH or the HLS reader. Both functions put the same
 * test to the link, and finish it before moving their arguments into the chosen reader.
 */
#include "core/media/media_reader.hpp"

#include "core/media/dash.hpp"
#include "core/media/hls.hpp"
#include "core/media/streaming_url.hpp"

#include <utility>

namespace corvantile::media {

boost::asio::awaitable<types::Result<std::vector<types::MediaVariant>>>
list_media_variants(http::Client client, std::string link, http::HeaderList headers)
{
    if (reader_for_link(link) == types::MediaProtocol::Dash) {
        co_return co_await list_dash_variants(std::move(client), std::move(link), std::move(headers));
    }
    co_return co_await list_hls_variants(std::move(client), std::move(link), std::move(headers));
}

boost::asio::awaitable<types::Result<std::vector<std::string>>>
resolve_media_variant(http::Client client, std::string link, types::MediaVariant variant, http::HeaderList headers)
{
    // Here `link` does nothing but pick the reader; it is not passed on, so resolving works from
    // `variant`, the client and the headers.
    if (reader_for_link(link) == types::MediaProtocol::Dash) {
        co_return co_await resolve_dash(std::move(client), std::move(variant), std::move(headers));
    }
    co_return co_await resolve_hls(std::move(client), std::move(variant), std::move(headers));
}

} // namespace corvantile::media
