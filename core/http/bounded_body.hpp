#pragma once

#include "core/http/response.hpp"
#include "types/core_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace corvantile::http {

// Takes each piece of a body as it arrives; an error ends the read with it.
using BodySink = std::function<types::Result<void>(std::span<std::byte const>)>;

// Reads the rest of `response`'s body into `sink`, refusing a body larger than `max_bytes` with `too_large`: before
// any byte is read when Content-Length declares more, else as soon as the bytes received pass the limit (a server
// may declare no length, or a false one). A failed read ends as a network error carrying the client's message.
boost::asio::awaitable<types::Result<void>>
read_bounded_body(Response& response, std::uint64_t max_bytes, types::CoreError too_large, BodySink sink);

} // namespace corvantile::http
