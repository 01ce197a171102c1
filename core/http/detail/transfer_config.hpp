#pragma once

#include "core/http/proxy.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace corvantile::http::detail {

// What every transfer of one client is set up with; fixed when the client is built, except the routes, which
// TransferThread::set_routes() replaces for later transfers.
struct TransferConfig
{
    std::optional<std::string> user_agent;
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::optional<std::chrono::milliseconds> response_timeout;
    std::optional<std::chrono::milliseconds> stall_timeout;
    ProxyRoutes proxy; // the routes the client was built with
    ProxyLookup system_lookup;
    std::string ca_bundle; // PEM of the system's authorities and the extra ones; empty: libcurl's own bundle
    std::size_t body_buffer_bytes = 0;
};

} // namespace corvantile::http::detail
