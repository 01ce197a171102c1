/*
 * Joins a transfer's two optional buckets into one limit, taking the smaller grant size and
 * charging each bucket in turn.
 */
#include "core/engine/rate_limits.hpp"

#include <algorithm>
#include <limits>

namespace corvantile::engine {

std::uint64_t RateLimits::steady_grant_bytes() const noexcept
{
    // Stays at the largest value, which means unlimited, when neither bucket exists.
    auto most = std::numeric_limits<std::uint64_t>::max();
    for (auto const* limiter : {&own, &global}) {
        if (*limiter) {
            most = std::min(most, (*limiter)->steady_grant_bytes());
        }
    }
    return most;
}

boost::asio::awaitable<void> RateLimits::acquire(std::uint64_t bytes) const
{
    if (own) {
        co_await own->acquire(bytes);
    }
    if (global) {
        co_await global->acquire(bytes);
    }
}

} // namespace corvantile::engine
