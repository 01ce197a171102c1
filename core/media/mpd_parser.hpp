#pragma once

#include "core/media/dash_manifest.hpp"
#include "types/core_error.hpp"

#include <string_view>

namespace corvantile::media {

// parse_mpd: the DASH manifest held in an MPD document's text, read in one event-driven pass (expat).
//
// READING
//   The text is taken as UTF-8 whatever its XML declaration says (the body was decoded before). Names are
//   compared byte for byte with no namespace processing, so a prefixed "mpd:Representation" matches nothing.
//   Entity and character references are decoded; comments, processing instructions and the document type are
//   skipped, and so is the content of CDATA sections. Character data is collected across the pieces the parser
//   delivers and ends at the next markup of any kind, trimmed of XML white space.
//
// WALK
//   One AdaptationSet, one Representation and a segment-list flag are open at a time:
//     MPD                mediaPresentationDuration (parse_mpd_duration)
//     AdaptationSet      opens a set (a set still open is discarded) with its mimeType and codecs
//     Representation     opens one (one still open is discarded) with copies of the open set's mimeType, codecs
//                        and template; its own id, bandwidth, width, height, mimeType and codecs
//     SegmentTemplate    media, initialization, duration, timescale, startNumber: written into the open
//                        Representation's template and the open set's, so later Representations of the set
//                        start from the last template met in it
//     SegmentList        sets the flag, its end tag clears it
//     SegmentURL         while the flag is set, its media joins the open Representation's list
//     non-empty text     becomes the open Representation's base (in practice its BaseURL)
//   A Representation's end tag adds it to the open set; a set's end tag adds it to the manifest. What is still
//   open when the text ends is dropped.
//
// NUMBERS
//   Strict unsigned numbers (strict_number.hpp). A malformed bandwidth, width or height is absent; a malformed
//   duration is 0, timescale and startNumber 1.
//
// FAILURES
//   Malformed markup, such as an end tag that does not close the open element, fails with InvalidOperation
//   "MPD XML parse error: {}" with the parser's text, line and column. A text that simply stops inside open
//   elements (or holds none) is no error. The parser is stricter than the walk needs in a few places: a repeated
//   attribute, an undeclared entity, or anything after the root element also fail.
[[nodiscard]] types::Result<DashManifest> parse_mpd(std::string_view text);

} // namespace corvantile::media
