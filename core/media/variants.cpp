/*
 * Names the quality variants of HLS and DASH listings, sorts them best first and picks one by
 * index. The sort must come before the choice, because the fallback simply takes the front of the
 * list.
 */
#include "core/media/variants.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

namespace corvantile::media {

std::string hls_variant_label(std::optional<std::uint32_t> height, std::optional<std::uint64_t> bandwidth)
{
    // The limit itself still counts as kbps: 1,000,000 gives "1000 kbps", while 1,000,001 gives
    // "1.0 Mbps".
    auto constexpr KbpsLimitBitsPerSec = std::uint64_t{1'000'000};
    if (height) {
        return fmt::format("{}p", *height);
    }
    if (!bandwidth) {
        return "Unknown";
    }
    if (*bandwidth <= KbpsLimitBitsPerSec) {
        return fmt::format("{} kbps", *bandwidth / 1000);
    }
    return fmt::format("{:.1f} Mbps", static_cast<double>(*bandwidth) / 1'000'000.0);
}

std::string dash_variant_label(std::optional<std::uint32_t> height,
                               std::optional<std::string_view> mime_type,
                               std::optional<std::uint64_t> bandwidth,
                               std::optional<std::string_view> id)
{
    if (height) {
        return fmt::format("{}p", *height);
    }
    // This test comes before the plain bandwidth one, which would otherwise label a 128,000 bit
    // audio track "128kbps" without the word Audio.
    if (mime_type && mime_type->starts_with("audio")) {
        return bandwidth ? fmt::format("Audio {}kbps", *bandwidth / 1000) : std::string{"Audio"};
    }
    if (bandwidth) {
        return fmt::format("{}kbps", *bandwidth / 1000);
    }
    if (id) {
        return std::string{*id};
    }
    return "Unknown";
}

void sort_hls_variants(std::vector<types::MediaVariant>& variants)
{
    std::stable_sort(variants.begin(), variants.end(),
                     [](auto const& a, auto const& b) { return a.bandwidth.value_or(0) > b.bandwidth.value_or(0); });
}

void sort_dash_variants(std::vector<types::MediaVariant>& variants)
{
    // Ascending on (audio_only, -height, -bandwidth), written as a comparison of reversed keys.
    std::stable_sort(variants.begin(), variants.end(), [](auto const& a, auto const& b) {
        // The audio flag keeps its sides, so false (video) sorts first, while height and bandwidth
        // are swapped to sort downwards. With a at 1080 and b at 720, the comparison is 720 <
        // 1080, which is true and puts a first.
        return std::tuple{a.audio_only, b.height.value_or(0), b.bandwidth.value_or(0)} <
               std::tuple{b.audio_only, a.height.value_or(0), a.bandwidth.value_or(0)};
    });
}

types::MediaVariant const* choose_variant(std::vector<types::MediaVariant> const& variants,
                                          std::optional<std::uint64_t> index) noexcept
{
    if (variants.empty()) {
        return nullptr;
    }
    // The index is compared at its full 64 bits before the cast, so a huge value cannot wrap into
    // the list where size_t is narrower.
    if (index && *index < variants.size()) {
        return &variants[static_cast<std::size_t>(*index)];
    }
    return &variants.front();
}

} // namespace corvantile::media
