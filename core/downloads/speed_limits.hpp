#pragma once

#include "types/queue.hpp"

#include <cstdint>
#include <optional>

namespace corvantile::core {

// Speed limits as the core steers downloads by them.
//
// MODEL
//   A SpeedLimit is bytes per second; none is unlimited and 0 never appears. The stored and requested forms
//   differ: a queue's or a request's limit of none or 0 is unlimited, and a download's own limit of none means
//   "its queue's limit applies" while an own 0 is unlimited and overrides the queue's. speed_limit_of() is the
//   one place a stored value becomes a SpeedLimit; limiter_rate() the one place a SpeedLimit becomes what the
//   rate limiter takes.
//
// RULES
//   A download runs at its own limit when it has one, else at its queue's (effective_speed_limit()). A change of
//   its queue, or of its queue's limit, retunes only a download without a limit of its own (follow_queue_limit()).
using SpeedLimit = std::optional<std::uint64_t>;

// A stored or requested limit (none or 0: unlimited) in the core's form.
[[nodiscard]] SpeedLimit speed_limit_of(std::optional<std::uint64_t> stored) noexcept;

// What the rate limiter takes for `limit`: the largest value for unlimited.
[[nodiscard]] std::uint64_t limiter_rate(SpeedLimit limit) noexcept;

// The limit a starting or resumed download runs with, from its stored own limit and its queue. `queue` is null
// when the download's queue is no longer known.
[[nodiscard]] SpeedLimit effective_speed_limit(std::optional<std::uint64_t> own_limit, types::Queue const* queue);

// LimitChange: how a change to a download's record changes the rate its running task draws at.
//
// Thread safety: a value; copies are independent.
class LimitChange
{
public:
    // The running rate stays as it is.
    [[nodiscard]] static LimitChange unchanged() noexcept { return LimitChange{}; }
    // The running rate becomes `limit` (a stored or requested form: none or 0 is unlimited).
    [[nodiscard]] static LimitChange to(std::optional<std::uint64_t> limit) noexcept;

    [[nodiscard]] bool changes_rate() const noexcept { return changes_rate_; }
    // The new rate; meaningful only when changes_rate().
    [[nodiscard]] SpeedLimit limit() const noexcept { return limit_; }

    friend bool operator==(LimitChange const&, LimitChange const&) = default;

private:
    bool changes_rate_ = false;
    SpeedLimit limit_{};
};

// The rate change of a running download whose queue limit is now `queue_limit` (a new queue, or its queue's new
// limit): one with a limit of its own keeps its rate, another takes the queue's.
[[nodiscard]] LimitChange follow_queue_limit(std::optional<std::uint64_t> own_limit,
                                             std::optional<std::uint64_t> queue_limit) noexcept;

} // namespace corvantile::core
