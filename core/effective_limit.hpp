#pragma once

#include "types/queue.hpp"

#include <cstdint>
#include <optional>

namespace corvantile::core {

// The speed limit a starting or resumed download runs with: its own limit when it has one (a stored 0, meaning
// unlimited, counts and overrides the queue's), else its queue's limit, else none. `queue` is null when the
// download's queue is no longer known.
[[nodiscard]] std::optional<std::uint64_t> effective_speed_limit(std::optional<std::uint64_t> own_limit,
                                                                 types::Queue const* queue);

} // namespace corvantile::core
