#pragma once

#include "types/uuid.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace corvantile::core {

// A start, or a new start, of a streaming (HLS or DASH) download.
struct MediaStartRequest
{
    std::string master_url; // the playlist or manifest link as the caller has it
    std::optional<std::size_t> variant_index{};
    std::optional<std::string> filename{};
    std::optional<std::string> page_title{};
    std::optional<std::string> cookies{};
    std::optional<std::string> referrer{};
    bool start_now = true;
    std::optional<types::Uuid> existing_id{}; // the stored record to use again
};

} // namespace corvantile::core
