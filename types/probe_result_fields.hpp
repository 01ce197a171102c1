/*
 * Binds the JSON keys of a ProbeResult to its members for the generic record code. Members that
 * are std::optional may be absent or null, the others are required; reordering the tuple reorders
 * the written keys.
 */
#pragma once

#include "types/probe_result.hpp"
#include "types/record_fields.hpp"

namespace corvantile::types {

template<>
struct RecordFields<ProbeResult>
{
    static auto constexpr name = std::string_view{"ProbeResult"};
    static auto constexpr fields = std::tuple{
        field("url", &ProbeResult::url),
        field("final_url", &ProbeResult::final_url),
        field("filename", &ProbeResult::filename),
        field("size", &ProbeResult::size),
        field("content_type", &ProbeResult::content_type),
        field("resumable", &ProbeResult::resumable),
        field("error", &ProbeResult::error),
        field("requires_auth", &ProbeResult::requires_auth),
    };
};

} // namespace corvantile::types
