#pragma once

#include "core/engine/rate_limiter.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>

namespace corvantile::engine {

// RateLimits: the buckets every byte of one transfer is charged to: its download's own (which follows the
// download's limit, else its queue's; streaming downloads have none) and the global bucket that every transfer
// of the core shares. A byte passes only when both have granted it, so the transfer runs at the lower of the two
// rates and all transfers together at most at the global rate.
//
// RULES
//   Both buckets are charged the same bytes, the own bucket first; while a request waits for the global bucket the
//   own one refills, so one limit never adds its wait to the other's. A chunk asks for no more than the smaller of
//   the two steady grants. Without any limit, is_unlimited() is two relaxed loads: no lock and no read-modify-write
//   per chunk.
//
// Thread safety: a value of handles; copies share the buckets, which are safe to share.
struct RateLimits
{
    std::optional<RateLimiter> own{};    // none: the transfer has no limit of its own
    std::optional<RateLimiter> global{}; // none: no global bucket

    [[nodiscard]] bool is_unlimited() const noexcept
    {
        return (!own || own->is_unlimited()) && (!global || global->is_unlimited());
    }

    // The most bytes a reader should take at once: the smaller steady grant of the two buckets.
    [[nodiscard]] std::uint64_t steady_grant_bytes() const noexcept;

    // Returns once both buckets have granted `bytes`.
    boost::asio::awaitable<void> acquire(std::uint64_t bytes) const;
};

} // namespace corvantile::engine
