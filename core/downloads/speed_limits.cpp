/*
 * Brings stored limits into one form, where an empty optional is unlimited, and picks between a
 * download's limit and its queue's.
 */
#include "core/downloads/speed_limits.hpp"

#include <limits>

namespace corvantile::core {

SpeedLimit speed_limit_of(std::optional<std::uint64_t> stored) noexcept
{
    return stored && *stored != 0 ? stored : std::nullopt;
}

std::uint64_t limiter_rate(SpeedLimit limit) noexcept
{
    return limit.value_or(std::numeric_limits<std::uint64_t>::max());
}

SpeedLimit effective_speed_limit(std::optional<std::uint64_t> own_limit, types::Queue const* queue)
{
    // Tests presence, not value: an own 0 with a queue limit of 500 returns none, not 500.
    if (own_limit) {
        return speed_limit_of(own_limit);
    }
    return queue != nullptr ? speed_limit_of(queue->speed_limit) : std::nullopt;
}

LimitChange LimitChange::to(std::optional<std::uint64_t> limit) noexcept
{
    auto change = LimitChange{};
    // Set even when the limit is none, so that lifting a limit differs from unchanged().
    change.changes_rate_ = true;
    change.limit_ = speed_limit_of(limit);
    return change;
}

LimitChange follow_queue_limit(std::optional<std::uint64_t> own_limit,
                               std::optional<std::uint64_t> queue_limit) noexcept
{
    return own_limit ? LimitChange::unchanged() : LimitChange::to(queue_limit);
}

} // namespace corvantile::core
