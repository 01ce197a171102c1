#pragma once

#include "core/media/dash_manifest.hpp"
#include "types/core_error.hpp"
#include "types/media_variant.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::media {

// DASH segments: a Representation of a parsed manifest to the ordered URLs of its segments.

// The most media segments one template may generate. A template of one-second segments reaches it after almost
// 28 hours; beyond it the count comes from a broken or hostile manifest (an infinite duration, a segment of one
// tick), and building the list would exhaust memory.
static auto constexpr MaxTemplateSegments = std::uint64_t{100'000};

// Replaces every "$Number$" by `number`, then every "$RepresentationID$" by `id`, then every "$Bandwidth$" by
// `bandwidth`. Nothing else: "$Time$", width formats such as "$Number%05d$" and "$$" stay as written.
[[nodiscard]] std::string expand_segment_template(std::string_view segment_template,
                                                  std::uint64_t number,
                                                  std::string_view id,
                                                  std::uint64_t bandwidth);

// A URL that begins with "http://" or "https://" (these lower-case bytes) as written; any other resolved against
// `base` by the URL Standard's rules, serialised. Fails with InvalidOperation "Bad base URL: {}" when `base` does
// not parse and "URL resolution failed: {}" when the reference does not resolve, with the URL layer's text.
[[nodiscard]] types::Result<std::string> resolve_dash_url(std::string_view base, std::string_view url);

// The segment URLs of one Representation, each resolved against `base`, or none when it addresses nothing:
//   1. a template with a media text: its initialization (number 0) first when it has one, then, when the
//      presentation duration is above 0 and the template's duration is not 0, ceil(presentation duration /
//      (duration / timescale)) media segments numbered from startNumber (0 counts as 1), all in doubles; more
//      than MaxTemplateSegments fails with InvalidOperation "DASH template would generate {} segments (limit
//      100000)" before any is made;
//   2. else its segment list;
//   3. else its base.
// The identifier is the Representation's id or "1", the bandwidth its own or 0.
[[nodiscard]] types::Result<std::vector<std::string>>
representation_segment_urls(DashRepresentation const& representation,
                            double presentation_seconds,
                            std::string_view base);

// The segments of the first Representation, in document order, whose height, bandwidth and codecs equal the
// variant's (absent equals absent) and that addresses any; else InvalidOperation "Could not find matching DASH
// representation".
[[nodiscard]] types::Result<std::vector<std::string>>
dash_segment_urls(DashManifest const& manifest, types::MediaVariant const& variant, std::string_view base);

} // namespace corvantile::media
