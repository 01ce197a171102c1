#pragma once

#include "types/media_variant.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::media {

// Variants: the labels the readers give their quality variants, their best-first order, and the choice of one.

// An HLS variant's label: "{height}p"; else "Unknown" without a bandwidth; else "{bandwidth / 1000} kbps" up to
// 1,000,000 bits per second; else the bandwidth in Mbps with one decimal, " Mbps" after it (1,250,000 gives
// "1.2 Mbps": the tenth nearest to the exact binary quotient, a tie going to the even digit).
[[nodiscard]] std::string hls_variant_label(std::optional<std::uint32_t> height,
                                            std::optional<std::uint64_t> bandwidth);

// A DASH representation's label: "{height}p"; else for a MIME type beginning with "audio" (case-sensitive)
// "Audio {bandwidth / 1000}kbps" or "Audio"; else "{bandwidth / 1000}kbps"; else its id; else "Unknown".
[[nodiscard]] std::string dash_variant_label(std::optional<std::uint32_t> height,
                                             std::optional<std::string_view> mime_type,
                                             std::optional<std::uint64_t> bandwidth,
                                             std::optional<std::string_view> id);

// Highest bandwidth first, an absent one counting as 0; equal ones keep their order.
void sort_hls_variants(std::vector<types::MediaVariant>& variants);

// Video before audio-only; then the highest height, then the highest bandwidth (absent ones counting as 0);
// equal ones keep their order.
void sort_dash_variants(std::vector<types::MediaVariant>& variants);

// The variant at `index` when it is within the list, else the first (the best, as the readers sort); nullptr
// for an empty list. An index beyond the list is no error.
[[nodiscard]] types::MediaVariant const* choose_variant(std::vector<types::MediaVariant> const& variants,
                                                        std::optional<std::uint64_t> index) noexcept;

} // namespace corvantile::media
