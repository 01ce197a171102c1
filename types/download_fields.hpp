/*
 * Compile-time tables pairing the keys of Segment and Download with their members, walked by the
 * generic JSON and log code. The segments entry of Download leads on to the Segment table, so a
 * change to either one shows in the forms of a whole download.
 */
#pragma once

#include "types/download.hpp"
#include "types/record_fields.hpp"

namespace corvantile::types {

// The fields of Segment and Download, in declared order: the key order of the direct JSON form and the
// element order of the array form.

template<>
struct RecordFields<Segment>
{
    static auto constexpr name = std::string_view{"Segment"};
    // Read the entries row by row. A finished first segment of 1024 bytes is [0, 0, 1023, 1024,
    // true] in array form, since end is inclusive.
    static auto constexpr fields = std::tuple{
        field("index", &Segment::index),           field("start", &Segment::start),       field("end", &Segment::end),
        field("downloaded", &Segment::downloaded), field("complete", &Segment::complete),
    };
};

template<>
struct RecordFields<Download>
{
    static auto constexpr name = std::string_view{"Download"};
    // These 18 entries fix the length of the array form, so adding one changes that form as well
    // as the object form. retry_count alone brings a fallback value, 0.
    static auto constexpr fields = std::tuple{
        field("id", &Download::id),
        field("url", &Download::url),
        field("final_url", &Download::final_url),
        field("filename", &Download::filename),
        field("destination", &Download::destination),
        field("size", &Download::size),
        field("downloaded", &Download::downloaded),
        field("status", &Download::status),
        field("segments", &Download::segments),
        field("queue_id", &Download::queue_id),
        field("category_id", &Download::category_id),
        field("color", &Download::color),
        field("error", &Download::error),
        field("speed_limit", &Download::speed_limit),
        field("created_at", &Download::created_at),
        field("completed_at", &Download::completed_at),
        field("retry_count", &Download::retry_count, [] { return std::uint32_t{0}; }),
        field("cookies", &Download::cookies),
    };
};

} // namespace corvantile::types
