#pragma once

#include <string_view>

namespace corvantile::media {

// The seconds of a manifest's "mediaPresentationDuration", read leniently; never fails.
//
// After trimming, every leading "PT" and then every leading "P" is removed. The rest is read left to right into a
// number buffer: "H"/"h" adds the buffer times 3600, "M"/"m" times 60, "S"/"s" once, and each of them empties the
// buffer; any other character joins the buffer. A buffer that is not a decimal number (parse_decimal: inf and nan
// included) adds 0, and what is left at the end is dropped. Days, months and years are not known: "PT1H30M" is
// 5400, "PT1.5S" 1.5, "P1M" 60 (minutes), and "P1DT2H" 0 (the buffer "1DT2" is not a number).
[[nodiscard]] double parse_mpd_duration(std::string_view text);

} // namespace corvantile::media
