/*
 * Table-driven checks of how HLS and DASH variants are labelled, sorted and chosen. The two
 * parameterized suites feed optional height, bandwidth, MIME type and id into the label functions,
 * so each rule and the order between rules is pinned by one row. The order tests build lists whose
 * URLs serve as plain names, sort them in place and compare the URL sequence. The last test picks
 * from an already ordered list, where the first entry is the fallback.
 */
#include "core/media/variants.hpp"

#include "tests/media/case_names.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using types::MediaVariant;

struct HlsLabelCase
{
    std::optional<std::uint32_t> height;
    std::optional<std::uint64_t> bandwidth;
    std::string label;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter,
// so a failing row shows its inputs instead of raw bytes. It must stay in the same namespace as
// HlsLabelCase.
void PrintTo(HlsLabelCase const& c, std::ostream* out)
{
    *out << "height " << (c.height ? std::to_string(*c.height) : "none") << " bandwidth "
         << (c.bandwidth ? std::to_string(*c.bandwidth) : "none");
}

class HlsVariantLabel : public ::testing::TestWithParam<HlsLabelCase>
{};

TEST_P(HlsVariantLabel, RoundsTheMbpsFormFromTheExactQuotientWithTiesToEven)
{
    auto const& c = GetParam();
    EXPECT_EQ(media::hls_variant_label(c.height, c.bandwidth), c.label);
}

// A height wins over the bandwidth, and 0 counts as a height. Up to and including 1'000'000 the
// bandwidth is divided by 1000 with the remainder dropped, so 1'999 gives "1 kbps"; from 1'000'001
// on it shows as Mbps with one decimal. The decimal follows the double nearest to the quotient:
// 1.25 and 3.75 are exact ties and go to the even digit, giving 1.2 and 3.8, while 1.35 lies just
// above its tie and 1.45 just below.
INSTANTIATE_TEST_SUITE_P(Labels,
                         HlsVariantLabel,
                         ::testing::Values(HlsLabelCase{720U, 5'000'000U, "720p"},
                                           HlsLabelCase{0U, std::nullopt, "0p"},
                                           HlsLabelCase{std::nullopt, std::nullopt, "Unknown"},
                                           HlsLabelCase{std::nullopt, 0U, "0 kbps"},
                                           HlsLabelCase{std::nullopt, 999U, "0 kbps"},
                                           HlsLabelCase{std::nullopt, 1'999U, "1 kbps"},
                                           HlsLabelCase{std::nullopt, 1'000'000U, "1000 kbps"},
                                           HlsLabelCase{std::nullopt, 1'000'001U, "1.0 Mbps"},
                                           HlsLabelCase{std::nullopt, 1'250'000U, "1.2 Mbps"}, // exact tie: even
                                           HlsLabelCase{std::nullopt, 1'350'000U, "1.4 Mbps"}, // 1.35000000000000008
                                           HlsLabelCase{std::nullopt, 1'450'000U, "1.4 Mbps"}, // 1.44999999999999996
                                           HlsLabelCase{std::nullopt, 2'560'000U, "2.6 Mbps"},
                                           HlsLabelCase{std::nullopt, 3'750'000U, "3.8 Mbps"}, // exact tie: even
                                           HlsLabelCase{std::nullopt, 9'960'000U, "10.0 Mbps"}));

struct DashLabelCase
{
    std::optional<std::uint32_t> height;
    std::optional<std::string_view> mime_type;
    std::optional<std::uint64_t> bandwidth;
    std::optional<std::string_view> id;
    std::string label;
};

void PrintTo(DashLabelCase const& c, std::ostream* out)
{
    *out << c.label;
}

class DashVariantLabel : public ::testing::TestWithParam<DashLabelCase>
{};

TEST_P(DashVariantLabel, TakesTheFirstRuleThatApplies)
{
    auto const& c = GetParam();
    EXPECT_EQ(media::dash_variant_label(c.height, c.mime_type, c.bandwidth, c.id), c.label);
}

// Rows follow the precedence: height, then a MIME type starting with "audio/", then bandwidth,
// then id, then "Unknown". The prefix is matched with letter case, so "Audio/mp4" falls through to
// the plain bandwidth form. DASH labels have no space before "kbps" and no Mbps form: 5'000'000
// stays "5000kbps", and 128'999 is cut to 128.
INSTANTIATE_TEST_SUITE_P(Labels,
                         DashVariantLabel,
                         ::testing::Values(DashLabelCase{1080U, "audio/mp4", 128'000U, "a", "1080p"},
                                           DashLabelCase{std::nullopt, "audio/mp4", 128'999U, "a", "Audio 128kbps"},
                                           DashLabelCase{std::nullopt, "audio/mp4", std::nullopt, "a", "Audio"},
                                           DashLabelCase{std::nullopt, "Audio/mp4", 128'000U, "a", "128kbps"},
                                           DashLabelCase{std::nullopt, "video/mp4", 5'000'000U, "v", "5000kbps"},
                                           DashLabelCase{std::nullopt, std::nullopt, std::nullopt, "v1", "v1"},
                                           DashLabelCase{std::nullopt, "video/mp4", std::nullopt, std::nullopt,
                                                         "Unknown"}));

MediaVariant variant(std::string url,
                     std::optional<std::uint32_t> height,
                     std::optional<std::uint64_t> bandwidth,
                     bool audio_only = false)
{
    auto v = MediaVariant{};
    v.url = std::move(url);
    v.height = height;
    v.bandwidth = bandwidth;
    v.audio_only = audio_only;
    return v;
}

std::vector<std::string> urls(std::vector<MediaVariant> const& variants)
{
    auto result = std::vector<std::string>{};
    for (auto const& v : variants) {
        result.push_back(v.url);
    }
    return result;
}

TEST(DashVariantOrder, PutsAudioLastThenHeightThenBandwidthAndKeepsTies)
{
    // "audio-tall" has the greatest height yet follows every video entry, and leads the audio ones
    // because height outranks its bandwidth of 1. "no-height" comes after "360p" despite
    // 9'000'000. The twin has the same height and bandwidth as "720p-low", so a sort that is not
    // stable could swap them.
    auto variants = std::vector<MediaVariant>{
        variant("audio-hi", std::nullopt, 9'000'000U, true), variant("360p", 360U, 800'000U),
        variant("no-height", std::nullopt, 9'000'000U),      variant("720p-low", 720U, 1'000'000U),
        variant("audio-lo", std::nullopt, 64'000U, true),    variant("720p-high", 720U, 3'000'000U),
        variant("720p-low-twin", 720U, 1'000'000U),          variant("audio-tall", 1080U, 1U, true),
    };

    media::sort_dash_variants(variants);

    EXPECT_EQ(urls(variants), (std::vector<std::string>{"720p-high", "720p-low", "720p-low-twin", "360p", "no-height",
                                                        "audio-tall", "audio-hi", "audio-lo"}));
}

TEST(HlsVariantOrder, SortsByBandwidthOnlyAndKeepsTies)
{
    // A missing bandwidth ranks as 0: "c" and "e" tie and keep their input order. "c" is also
    // audio only and still precedes "e", so that flag plays no part here.
    auto variants = std::vector<MediaVariant>{
        variant("a", 1080U, 1'000U), variant("b", 240U, 5'000U), variant("c", std::nullopt, std::nullopt, true),
        variant("d", 720U, 1'000U),  variant("e", 360U, 0U),
    };

    media::sort_hls_variants(variants);

    EXPECT_EQ(urls(variants), (std::vector<std::string>{"b", "a", "d", "c", "e"}));
}

TEST(ChooseVariant, TakesTheIndexWithinTheListElseTheFirst)
{
    auto const variants = std::vector<MediaVariant>{variant("best", 1U, 1U), variant("second", 1U, 1U)};

    EXPECT_EQ(media::choose_variant(variants, std::nullopt)->url, "best");
    EXPECT_EQ(media::choose_variant(variants, 1U)->url, "second");
    EXPECT_EQ(media::choose_variant(variants, 2U)->url, "best");
    // The largest index guards the range check against overflow: a test written as index + 1 <=
    // size would wrap to 0 and accept it.
    EXPECT_EQ(media::choose_variant(variants, UINT64_MAX)->url, "best");
    EXPECT_EQ(media::choose_variant({}, 0U), nullptr);
}

} // namespace
} // namespace corvantile::test
