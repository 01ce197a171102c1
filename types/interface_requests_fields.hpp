/*
 * Ties each JSON key to a member of a request record, so that the generic reader can match object
 * members by name and array elements by position. Reordering the entries changes which array
 * element lands in which member, and which missing field is reported first.
 */
#pragma once

#include "types/interface_requests.hpp"
#include "types/record_fields.hpp"

namespace corvantile::types {

// The fields of the interface's request records, in declared order (the element order of the array form).

template<>
struct RecordFields<ProbedInfo>
{
    static auto constexpr name = std::string_view{"ProbedInfo"};
    static auto constexpr fields = std::tuple{
        field("final_url", &ProbedInfo::final_url),
        field("size", &ProbedInfo::size),
        field("filename", &ProbedInfo::filename),
    };
};

template<>
struct RecordFields<BatchDownloadRequest>
{
    static auto constexpr name = std::string_view{"BatchDownloadRequest"};
    static auto constexpr fields = std::tuple{
        field("url", &BatchDownloadRequest::url),
        field("probed_info", &BatchDownloadRequest::probed_info),
    };
};

template<>
struct RecordFields<DownloadUpdates>
{
    static auto constexpr name = std::string_view{"DownloadUpdates"};
    // An absent key leaves a three-state member's outer optional empty; an explicit null makes it
    // hold an empty inner one, so the two cases stay distinguishable.
    static auto constexpr fields = std::tuple{
        three_state_field("speed_limit", &DownloadUpdates::speed_limit),
        three_state_field("category_id", &DownloadUpdates::category_id),
        field("destination", &DownloadUpdates::destination),
        field("queue_id", &DownloadUpdates::queue_id).object_only(),
    };
};

} // namespace corvantile::types
