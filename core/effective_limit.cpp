/*
 * Falls back from a download's limit to its queue's, returning either as stored, 0 included.
 */
#include "core/effective_limit.hpp"

namespace corvantile::core {

std::optional<std::uint64_t> effective_speed_limit(std::optional<std::uint64_t> own_limit, types::Queue const* queue)
{
    if (own_limit) {
        return own_limit;
    }
    return queue != nullptr ? queue->speed_limit : std::nullopt;
}

} // namespace corvantile::core
