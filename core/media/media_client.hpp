#pragma once

#include "core/http/client.hpp"
#include "core/http/client_options.hpp"
#include "types/core_error.hpp"

#include <chrono>
#include <functional>
#include <optional>

namespace corvantile::media {

// A streaming fetch that has seen no byte for this long is given up: without a limit one stalled segment would
// hold its fetch slot for ever. A slow but steady body may take as long as it needs.
static auto constexpr MediaStallTimeout = std::chrono::milliseconds{std::chrono::seconds{120}};

// The client of one streaming download, shared by its listing, its resolving and every segment fetch: the
// program's User-Agent, no connect or whole-request limit, MediaStallTimeout both for the answer's head and
// between body bytes, and the proxy choice `proxy` (nothing: the system's configuration); then `adjust`. When that
// cannot be built, a client with the plain defaults; Unknown with the client library's text when not even that
// can.
[[nodiscard]] types::Result<http::Client> build_media_client(std::optional<http::ProxySettings> proxy,
                                                             std::function<void(http::ClientOptions&)> const& adjust);

} // namespace corvantile::media
