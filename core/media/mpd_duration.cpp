/*
 * Turns a duration text into seconds in one pass, collecting characters until a unit letter
 * converts them.
 */
#include "core/media/mpd_duration.hpp"

#include "core/media/strict_number.hpp"
#include "types/unicode.hpp"

#include <string>

namespace corvantile::media {

double parse_mpd_duration(std::string_view text)
{
    auto rest = types::trim_white_space(text);
    // The order of the two loops matters: "PPT5S" loses both "P"s only in the second, which leaves
    // "T5" as the number, so it yields 0.
    while (rest.starts_with("PT")) {
        rest.remove_prefix(2);
    }
    while (rest.starts_with('P')) {
        rest.remove_prefix(1);
    }

    auto seconds = 0.0;
    auto buffer = std::string{};
    // Units may come in any order and repeat: "1M1M" gives 120.
    auto const add = [&](double unit_seconds) {
        seconds += parse_decimal(buffer).value_or(0.0) * unit_seconds;
        buffer.clear();
    };
    for (auto const c : rest) {
        switch (c) {
        case 'H':
        case 'h':
            add(3600.0);
            break;
        case 'M':
        case 'm':
            add(60.0);
            break;
        case 'S':
        case 's':
            add(1.0);
            break;
        default:
            buffer.push_back(c);
        }
    }
    return seconds;
}

} // namespace corvantile::media
