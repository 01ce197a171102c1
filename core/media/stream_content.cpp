/*
 * Decides whether a stream is text by walking its beginning as UTF-8. The file check reads one
 * excerpt and hands it to the in-memory check, which answers at the first byte or sequence that
 * rules text out. Reaching the end without one means text, so an empty excerpt counts as text.
 */
#include "core/media/stream_content.hpp"

#include <array>
#include <cstddef>
#include <fstream>

namespace corvantile::media {

namespace {

auto constexpr LookedAtBytes = std::size_t{4096};

bool is_text_control(unsigned char byte) noexcept
{
    auto const white_space = byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
    return (byte < 0x20 && !white_space) || byte == 0x7F;
}

// The length of the UTF-8 sequence that `lead` starts, 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) noexcept
{
    if (lead < 0x80) {
        return 1;
    }
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong forms, and
    // leads above 0xF4 would pass U+10FFFF, so those all fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

} // namespace

bool is_text_not_media(std::string_view beginning) noexcept
{
    auto position = std::size_t{0};
    while (position < beginning.size()) {
        auto const lead = static_cast<unsigned char>(beginning[position]);
        if (is_text_control(lead)) {
            return false;
        }
        auto const length = sequence_length(lead);
        if (length == 0) {
            return false;
        }
        for (auto i = std::size_t{1}; i < length; ++i) {
            // A three-byte character starting at offset 4095 of a full excerpt has only its lead
            // here, which must not count against the text.
            if (position + i == beginning.size()) {
                return true; // a character cut by the end of the excerpt
            }
            auto const next = static_cast<unsigned char>(beginning[position + i]);
            if ((next & 0xC0U) != 0x80U) {
                return false;
            }
        }
        position += length;
    }
    return true;
}

bool holds_text_not_media(std::filesystem::path const& stream)
{
    auto in = std::ifstream{stream, std::ios::binary};
    if (!in) {
        return false;
    }
    auto buffer = std::array<char, LookedAtBytes>{};
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A file shorter than the buffer sets eofbit and failbit but not badbit, so it is still
    // judged, on the gcount() bytes that arrived.
    if (in.bad()) {
        return false;
    }
    return is_text_not_media(std::string_view{buffer.data(), static_cast<std::size_t>(in.gcount())});
}

} // namespace corvantile::media
