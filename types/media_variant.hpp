#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvantile::types {

// One quality variant of a stream: what the browser extension sends with a detected stream, and also how the HLS
// and DASH readers describe what they find. Its JSON form is read with the browser's requests
// (browser_requests_fields.hpp).
struct MediaVariant
{
    std::string url;
    std::string label;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::uint64_t> bandwidth; // bits per second
    std::optional<std::string> codecs;
    bool audio_only = false;
    std::optional<std::uint64_t> estimated_size; // bytes

    friend bool operator==(MediaVariant const&, MediaVariant const&) = default;
};

} // namespace corvantile::types
