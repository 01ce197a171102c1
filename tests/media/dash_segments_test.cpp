/*
 * Checks, without any network, how a parsed DASH manifest becomes a list of segment URLs. The
 * tests go from the inside out: expanding one template string, resolving one URL, counting and
 * numbering the segments of one Representation, and last choosing the Representation that matches
 * a variant. Results are compared as single strings, so that URL lists and error texts fit the
 * same tables. Manifests for the last group are real XML passed through the parser, which also
 * covers what it inherits and unescapes.
 */
#include "core/media/dash_segments.hpp"
#include "core/media/mpd_parser.hpp"

#include "tests/media/case_names.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using media::DashRepresentation;
using Urls = std::vector<std::string>;

// The query is there on purpose: it must not show up in any URL resolved against this one.
auto constexpr ManifestUrl = "https://cdn.example.com/vod/manifest.mpd?token=1";

// Joins the URLs with spaces, or gives the error's text. An empty list gives an empty string,
// which is what the negative_duration case expects.
std::string outcome(types::Result<Urls> const& urls)
{
    if (!urls) {
        return types::to_string(urls.error());
    }
    return fmt::format("{}", fmt::join(*urls, " "));
}

// The order of the replacements can be observed: an id containing $Number$ stays as it is, because
// numbers were replaced before the id went in, while an id containing $Bandwidth$ is expanded by
// the later step.
TEST(ExpandSegmentTemplate, ReplacesNumberThenIdThenBandwidthAndNothingElse)
{
    EXPECT_EQ(media::expand_segment_template("$Number$/$RepresentationID$/$Bandwidth$/$Number$", 7, "v1", 500),
              "7/v1/500/7");
    // Padded numbers, $Time$, the $$ escape and names in another case all pass through unchanged.
    EXPECT_EQ(media::expand_segment_template("a-$Number%05d$-$Time$-$$-$number$.m4s", 7, "v1", 500),
              "a-$Number%05d$-$Time$-$$-$number$.m4s");
    EXPECT_EQ(media::expand_segment_template("$RepresentationID$", 7, "$Number$", 500), "$Number$");
    EXPECT_EQ(media::expand_segment_template("$RepresentationID$", 7, "$Bandwidth$", 500), "500");
    EXPECT_EQ(media::expand_segment_template("s-$Number$", UINT64_MAX, "", 0), "s-18446744073709551615");
}

TEST(ResolveDashUrl, KeepsAbsoluteUrlsAndResolvesTheRestByTheUrlStandard)
{
    EXPECT_EQ(media::resolve_dash_url(ManifestUrl, "seg 1.m4s").value(), "https://cdn.example.com/vod/seg%201.m4s");
    EXPECT_EQ(media::resolve_dash_url(ManifestUrl, "../a/b.m4s?x").value(), "https://cdn.example.com/a/b.m4s?x");
    EXPECT_EQ(media::resolve_dash_url(ManifestUrl, "https://Other.example.com/./a").value(),
              "https://Other.example.com/./a");
    EXPECT_EQ(media::resolve_dash_url(ManifestUrl, "HTTP://Other.example.com/./a").value(),
              "http://other.example.com/a");

    // A base without a scheme fails with its own text, so a bad manifest address can be told from
    // a bad reference inside the manifest.
    auto const bad_base = media::resolve_dash_url("manifest.mpd", "a.m4s");
    ASSERT_FALSE(bad_base);
    EXPECT_TRUE(types::to_string(bad_base.error()).starts_with("Invalid operation: Bad base URL: "));
    auto const bad_reference = media::resolve_dash_url(ManifestUrl, "//bad host/a.m4s");
    ASSERT_FALSE(bad_reference);
    EXPECT_TRUE(types::to_string(bad_reference.error()).starts_with("Invalid operation: URL resolution failed: "));
}

// Builds a Representation by hand, so that zero and missing values reach the counting code
// directly, without the parser's defaults in between. Bandwidth is fixed at 250000, which shows up
// in the expected initialization URL.
DashRepresentation templated(std::optional<std::string> id,
                             std::uint64_t duration,
                             std::uint64_t timescale,
                             std::uint64_t start_number,
                             std::optional<std::string> initialization = std::nullopt)
{
    auto representation = DashRepresentation{};
    representation.id = std::move(id);
    representation.bandwidth = 250'000;
    representation.segment_template.media = "$RepresentationID$/$Number$.m4s";
    representation.segment_template.initialization = std::move(initialization);
    representation.segment_template.duration = duration;
    representation.segment_template.timescale = timescale;
    representation.segment_template.start_number = start_number;
    return representation;
}

struct CountCase
{
    std::string name;
    DashRepresentation representation;
    // The whole presentation's length; the number of segments is this divided by duration /
    // timescale, rounded up.
    double presentation_seconds;
    // Either the URLs joined by spaces or the error's text, in the form that outcome() gives.
    std::string expected;
};

void PrintTo(CountCase const& c, std::ostream* out)
{
    *out << c.name;
}

class TemplateSegments : public ::testing::TestWithParam<CountCase>
{};

TEST_P(TemplateSegments, CountsFromDurationAndTimescaleAndNumbersFromTheStart)
{
    auto const& c = GetParam();
    EXPECT_EQ(outcome(media::representation_segment_urls(c.representation, c.presentation_seconds, ManifestUrl)),
              c.expected);
}

// Has to stay the directory part of ManifestUrl, since the expected URLs are built from it.
auto constexpr Base = "https://cdn.example.com/vod/";

// Gives the media URLs that templated() leads to for these numbers, joined in the same way as
// outcome() joins them.
std::string numbered(std::string const& id, std::initializer_list<int> numbers)
{
    auto urls = std::vector<std::string>{};
    for (auto const n : numbers) {
        urls.push_back(fmt::format("{}{}/{}.m4s", Base, id, n));
    }
    return fmt::format("{}", fmt::join(urls, " "));
}

// Ten seconds in segments of 4 make 2.5, rounded up to 3. A timescale of 0 counts as 1, a start
// number of 0 as 1, and a missing id becomes "1". A presentation or segment duration of zero, or a
// NaN or negative presentation, yields no media segments, so only an initialization, if there is
// one, is left. Infinity is reported as the largest 64-bit count instead of overflowing.
INSTANTIATE_TEST_SUITE_P(
    Counts,
    TemplateSegments,
    ::testing::Values(
        CountCase{"seconds", templated("v", 4, 1, 0), 10.0, numbered("v", {1, 2, 3})},
        CountCase{"milliseconds", templated("v", 4000, 1000, 1), 10.0, numbered("v", {1, 2, 3})},
        CountCase{"no_timescale", templated("v", 4, 0, 0), 10.0, numbered("v", {1, 2, 3})},
        CountCase{"exact", templated("v", 5, 1, 0), 10.0, numbered("v", {1, 2})},
        CountCase{"start_7", templated("v", 4, 1, 7), 10.0, numbered("v", {7, 8, 9})},
        CountCase{"start_0", templated("v", 4, 1, 0), 4.0, numbered("v", {1})},
        CountCase{"no_id", templated(std::nullopt, 4, 1, 3), 4.0, numbered("1", {3})},
        CountCase{"init_is_number_0", templated("v", 4, 1, 5, "init-$Number$-$Bandwidth$.mp4"), 8.0,
                  std::string{Base} + "init-0-250000.mp4 " + numbered("v", {5, 6})},
        CountCase{"no_presentation_duration", templated("v", 4, 1, 1, "init.mp4"), 0.0, std::string{Base} + "init.mp4"},
        CountCase{"no_segment_duration", templated("v", 0, 1, 1, "init.mp4"), 10.0, std::string{Base} + "init.mp4"},
        CountCase{"nan_duration", templated("v", 4, 1, 1, "init.mp4"), std::numeric_limits<double>::quiet_NaN(),
                  std::string{Base} + "init.mp4"},
        CountCase{"negative_duration", templated("v", 4, 1, 1), -10.0, ""},
        CountCase{"past_the_cap", templated("v", 1, 1, 1), 100'000.5,
                  "Invalid operation: DASH template would generate 100001 segments (limit 100000)"},
        CountCase{"one_tick_segments", templated("v", 1, 1'000'000'000, 1), 3600.0,
                  "Invalid operation: DASH template would generate 3600000000000 segments (limit 100000)"},
        CountCase{"infinite", templated("v", 4, 1, 1, "init.mp4"), std::numeric_limits<double>::infinity(),
                  "Invalid operation: DASH template would generate 18446744073709551615 segments (limit 100000)"}));

// 200000 seconds in segments of 2 make exactly 100000, which is still allowed. The initialization
// segment comes on top and does not count towards the cap, hence the + 1.
TEST(TemplateSegments, BuildsExactlyTheCapOfSegments)
{
    auto representation = templated("v", 2, 1, 1, "init.mp4");
    representation.segment_template.media = "https://cdn.example.com/v/$Number$.m4s"; // absolute: nothing to resolve

    auto const urls = media::representation_segment_urls(representation, 200'000.0, ManifestUrl);

    ASSERT_TRUE(urls) << types::to_string(urls.error());
    ASSERT_EQ(urls->size(), media::MaxTemplateSegments + 1);
    EXPECT_EQ(urls->back(), "https://cdn.example.com/v/100000.m4s");
}

// The text must parse, as the result is unwrapped without a check.
media::DashManifest manifest(std::string const& text)
{
    return media::parse_mpd(text).value();
}

// Builds the variant that a caller would hand back after listing. Height, bandwidth and codecs are
// the keys the tests below match on; one left empty matches only a Representation that lacks it
// too.
types::MediaVariant
wanted(std::optional<std::uint32_t> height, std::optional<std::uint64_t> bandwidth, std::optional<std::string> codecs)
{
    auto variant = types::MediaVariant{};
    variant.url = ManifestUrl;
    variant.height = height;
    variant.bandwidth = bandwidth;
    variant.codecs = std::move(codecs);
    return variant;
}

// Five Representations that match one variant (height 720, bandwidth 1000, codecs "avc1"), each addressing its
// segments one way or not at all, and decoys that differ in one key each.
auto constexpr FallThroughManifest = R"(<MPD mediaPresentationDuration="PT8S"><Period>
  <AdaptationSet codecs="avc1">
    <Representation id="decoy-height" height="721" bandwidth="1000"><BaseURL>wrong.mp4</BaseURL></Representation>
    <Representation id="decoy-bandwidth" height="720" bandwidth="1001"><BaseURL>wrong.mp4</BaseURL></Representation>
    <Representation id="decoy-codecs" height="720" bandwidth="1000" codecs="avc1 "><BaseURL>w.mp4</BaseURL></Representation>
    <Representation id="nothing" height="720" bandwidth="1000"/>
    <Representation id="init-only-no-media" height="720" bandwidth="1000">
      <SegmentTemplate initialization="init.mp4"/>
    </Representation>
  </AdaptationSet>
  <AdaptationSet codecs="avc1">
    <Representation id="template" height="720" bandwidth="1000">
      <BaseURL>https://media.example.com/template/</BaseURL>
      <SegmentTemplate media="t-$Number$.m4s" duration="4" startNumber="1"/>
      <SegmentList><SegmentURL media="never.m4s"/></SegmentList>
    </Representation>
    <Representation id="twin" height="720" bandwidth="1000">
      <SegmentTemplate media="twin-$Number$.m4s" duration="4"/>
    </Representation>
  </AdaptationSet>
</Period></MPD>)";

// The Representations "nothing" and "init-only-no-media" match but yield no URLs, so the search
// goes on to "template": 8 seconds in segments of 4 give t-1 and t-2. Its segment list and the
// matching "twin" after it are not used.
TEST(DashSegmentUrls, TakesTheFirstMatchingRepresentationThatAddressesAnything)
{
    auto const parsed = manifest(FallThroughManifest);

    EXPECT_EQ(outcome(media::dash_segment_urls(parsed, wanted(720U, 1000U, "avc1"), ManifestUrl)),
              "https://cdn.example.com/vod/t-1.m4s https://cdn.example.com/vod/t-2.m4s")
        << "template entries resolve against the manifest, not the BaseURL";
    // Empty codecs are not a wildcard: the Representations here inherit "avc1" from their set, so
    // none of them matches.
    EXPECT_EQ(outcome(media::dash_segment_urls(parsed, wanted(720U, 1000U, std::nullopt), ManifestUrl)),
              "Invalid operation: Could not find matching DASH representation");
    EXPECT_EQ(outcome(media::dash_segment_urls(parsed, wanted(721U, 1000U, "avc1"), ManifestUrl)),
              "https://cdn.example.com/vod/wrong.mp4");
}

// The manifest has no presentation duration, so no template here can produce media segments. Each
// Representation has its own height, 1 to 3, which lets a variant pick exactly one. The set also
// sits directly under MPD, without a Period, and is still read.
TEST(DashSegmentUrls, FallsThroughTemplateThenListThenBase)
{
    auto const parsed = manifest(R"(<MPD><AdaptationSet mimeType="video/mp4">
      <Representation id="a" height="1" bandwidth="1">
        <SegmentTemplate media="never-$Number$.m4s"/>
        <SegmentList><SegmentURL media="l1.m4s"/><SegmentURL media="https://abs.example.com/l2.m4s"/></SegmentList>
        <BaseURL>never.mp4</BaseURL>
      </Representation>
      <Representation id="b" height="2" bandwidth="1">
        <SegmentTemplate media="never-$Number$.m4s" duration="4"/>
        <BaseURL>../whole.mp4</BaseURL>
      </Representation>
      <Representation id="c" height="3" bandwidth="1">
        <SegmentTemplate media="m-$Number$.m4s" initialization="init-$RepresentationID$.mp4" duration="4"/>
        <SegmentList><SegmentURL media="never.m4s"/></SegmentList>
      </Representation>
    </AdaptationSet></MPD>)");

    EXPECT_EQ(outcome(media::dash_segment_urls(parsed, wanted(1U, 1U, std::nullopt), ManifestUrl)),
              "https://cdn.example.com/vod/l1.m4s https://abs.example.com/l2.m4s")
        << "a template that generates nothing (no presentation duration) falls through to the list";
    // Representation "b" has neither an initialization nor a list, so its BaseURL is the answer,
    // and "../" leads out of the manifest's /vod/ folder.
    EXPECT_EQ(outcome(media::dash_segment_urls(parsed, wanted(2U, 1U, std::nullopt), ManifestUrl)),
              "https://cdn.example.com/whole.mp4");
    EXPECT_EQ(outcome(media::dash_segment_urls(parsed, wanted(3U, 1U, std::nullopt), ManifestUrl)),
              "https://cdn.example.com/vod/init-c.mp4")
        << "the initialization alone is a list, so the segment list is not reached";
}

// The XML parser has already turned the escaped ampersands into plain ones, so the template code
// must not unescape again. Without a startNumber the numbering begins at 1, and 2 seconds in
// segments of 1 give two URLs.
TEST(DashSegmentUrls, AMediaAttributeWithAnEscapedAmpersandGivesAPlainOne)
{
    auto const parsed = manifest(R"(<MPD mediaPresentationDuration="PT2S"><AdaptationSet>
      <Representation id="r" bandwidth="5">
        <SegmentTemplate media="seg.m4s?n=$Number$&amp;id=$RepresentationID$&amp;b=$Bandwidth$" duration="1"/>
      </Representation></AdaptationSet></MPD>)");

    EXPECT_EQ(outcome(media::dash_segment_urls(parsed, wanted(std::nullopt, 5U, std::nullopt), ManifestUrl)),
              "https://cdn.example.com/vod/seg.m4s?n=1&id=r&b=5 https://cdn.example.com/vod/seg.m4s?n=2&id=r&b=5");
}

} // namespace
} // namespace corvantile::test
