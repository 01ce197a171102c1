#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace corvantile::storage {

// How many database connections the pool keeps and for how long. The defaults are the program's; tests shorten
// them. Durations are measured on the pool's injected clock.
struct PoolLimits
{
    std::size_t max_connections = 10;
    // A wait for a free connection longer than this fails the operation.
    std::chrono::nanoseconds acquire_timeout = std::chrono::seconds(30);
    // An idle connection unused for this long is closed.
    std::chrono::nanoseconds idle_timeout = std::chrono::minutes(10);
    // A connection this old is closed instead of being used again.
    std::chrono::nanoseconds max_lifetime = std::chrono::minutes(30);
};

// The text of the Database error when no connection became free within the acquire limit.
inline auto constexpr PoolTimedOutMessage = std::string_view{"pool timed out while waiting for an open connection"};

} // namespace corvantile::storage
