#include "core/log/excerpt.hpp"

#include <fmt/format.h>

namespace corvantile::log {

std::string excerpt(std::string_view text)
{
    if (text.size() <= MaxExcerptBytes) {
        return fmt::format("{} ({} bytes)", text, text.size());
    }
    auto cut = MaxExcerptBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
        --cut; // a continuation byte: the character began before the cut
    }
    return fmt::format("{}… ({} bytes)", text.substr(0, cut), text.size());
}

} // namespace corvantile::log
