#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::media {

// A DASH manifest as the DASH reader understands it: what parse_mpd (mpd_parser.hpp) keeps of an MPD document.
// Only what addresses segments is kept; timelines, byte ranges, Periods and live manifests are not read.

// A SegmentTemplate's attributes. The numbers are 0 while never given.
struct DashSegmentTemplate
{
    std::optional<std::string> media;          // media segment URL template
    std::optional<std::string> initialization; // initialization segment URL template
    std::uint64_t start_number = 0;            // 0: never given, used as 1
    std::uint64_t timescale = 0;               // units per second; 0: never given, used as 1
    std::uint64_t duration = 0;                // one segment, in timescale units; 0: no media segments

    friend bool operator==(DashSegmentTemplate const&, DashSegmentTemplate const&) = default;
};

struct DashRepresentation
{
    std::optional<std::string> id;
    std::optional<std::uint64_t> bandwidth; // bits per second
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::string> codecs;     // its own, else its AdaptationSet's
    std::optional<std::string> mime_type;  // its own, else its AdaptationSet's
    std::optional<std::string> base;       // the last non-empty text met inside it: in practice its BaseURL
    DashSegmentTemplate segment_template;  // starts as a copy of its AdaptationSet's
    std::vector<std::string> segment_list; // the "media" of its SegmentURLs

    friend bool operator==(DashRepresentation const&, DashRepresentation const&) = default;
};

struct DashAdaptationSet
{
    std::optional<std::string> mime_type;
    std::optional<std::string> codecs;
    DashSegmentTemplate segment_template;
    std::vector<DashRepresentation> representations;

    friend bool operator==(DashAdaptationSet const&, DashAdaptationSet const&) = default;
};

struct DashManifest
{
    std::vector<DashAdaptationSet> adaptation_sets; // of every Period, in document order
    double media_presentation_duration = 0.0;       // seconds; 0 when not stated

    friend bool operator==(DashManifest const&, DashManifest const&) = default;
};

} // namespace corvantile::media
