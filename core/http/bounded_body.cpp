/*
 * Passes a response body piece by piece to a sink while holding it to a size limit. The declared
 * length is tested once up front, then a running count is tested before each piece is handed over,
 * so the sink never receives a byte beyond the limit. Pieces are lent by the response and given
 * back after the sink has used them.
 */
#include "core/http/bounded_body.hpp"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace corvantile::http {
namespace {

// A Content-Length of digits only; anything else (or a number past 64 bits) declares nothing.
std::optional<std::uint64_t> declared_length(Headers const& headers)
{
    auto const value = headers.get("Content-Length");
    if (!value || value->empty()) {
        return std::nullopt;
    }
    auto length = std::uint64_t{0};
    // Parsing stops at the first non-digit, so the end must be checked too: "12, 12" parses as 12
    // but stops at the comma and is turned down.
    auto const [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (error != std::errc{} || end != value->data() + value->size()) {
        return std::nullopt;
    }
    return length;
}

} // namespace

boost::asio::awaitable<types::Result<void>>
read_bounded_body(Response& response, std::uint64_t max_bytes, types::CoreError too_large, BodySink sink)
{
    // A length equal to the limit passes: with a limit of 100, 100 is read and 101 is refused.
    if (auto const length = declared_length(response.headers()); length && *length > max_bytes) {
        co_return std::move(too_large);
    }
    auto received = std::uint64_t{0};
    for (;;) {
        auto const piece = co_await response.peek();
        if (!piece) {
            co_return types::CoreError{types::CoreError::Network{piece.error().message}};
        }
        // An empty piece marks the end of the body.
        if (piece->empty()) {
            co_return types::Result<void>{};
        }
        received += piece->size();
        // With a limit of 100 and pieces of 60 and 50, the count reaches 110 and the second piece
        // is dropped whole; the sink has seen 60 bytes.
        if (received > max_bytes) {
            co_return std::move(too_large);
        }
        auto taken = sink(*piece);
        // Only after the sink, because `piece` points at bytes the response still holds until they
        // are consumed.
        response.consume(piece->size());
        if (!taken) {
            co_return taken.error();
        }
    }
}

} // namespace corvantile::http
