/*
 * Fetches a playlist or manifest in fixed steps: send the request, check the status, read the body
 * under the size bound, decode it to text. Each of the first three steps ends the coroutine on
 * failure, so decoding sees only a body that was read in full from a 2xx answer.
 */
#include "core/media/manifest_fetch.hpp"

#include "core/http/bounded_body.hpp"
#include "core/media/body_text.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

namespace corvantile::media {
namespace {

using types::CoreError;

CoreError too_large()
{
    return CoreError{CoreError::InvalidOperation{"Playlist larger than 16 MiB"}};
}

} // namespace

boost::asio::awaitable<types::Result<FetchedText>>
fetch_manifest_text(http::Client client, std::string url, http::HeaderList headers, std::string failure_prefix)
{
    auto request = http::Request{};
    request.url = url;
    request.headers = std::move(headers);
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return CoreError{CoreError::Network{response.error().message}};
    }
    auto const status = response->status();
    if (status < 200 || status > 299) {
        // Clamped before narrowing: a status of 65736 would otherwise wrap to 200 in 16 bits and
        // show an error as a success.
        auto const shown =
            static_cast<std::uint16_t>(std::min<unsigned>(status, std::numeric_limits<std::uint16_t>::max()));
        co_return CoreError{CoreError::Server{shown, failure_prefix + url}};
    }
    auto body = std::string{};
    // The callback always reports success, so an error in `read` comes from the reader itself, be
    // it a failed transfer or the prepared too_large().
    auto read = co_await http::read_bounded_body(
        *response, MaxPlaylistBytes, too_large(), [&body](std::span<std::byte const> bytes) {
            body.append(reinterpret_cast<char const*>(bytes.data()), bytes.size());
            return types::Result<void>{};
        });
    if (!read) {
        co_return read.error();
    }

    auto const content_type = response->headers().get("Content-Type");
    auto const charset = content_type ? content_type_charset(*content_type) : std::nullopt;
    auto fetched = FetchedText{};
    fetched.text = decode_body_text(body, charset ? std::optional<std::string_view>{*charset} : std::nullopt);
    fetched.final_url = response->final_url();
    co_return fetched;
}

} // namespace corvantile::media
