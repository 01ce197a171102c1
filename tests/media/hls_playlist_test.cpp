/*
 * Feeds playlist text to the HLS parsing functions as plain strings, with no network, and pins
 * down what they accept, how they read attributes and which URLs come out. The tests follow the
 * order in which a reader would use the functions: check the header, decide between master and
 * media playlist, then parse with the rules for that kind. Small helpers turn results into strings
 * or URL lists, so that a failed expectation prints something readable. Relative URIs are resolved
 * against one shared base URL, and the expected URLs are written out in full for that base.
 */
#include "core/media/hls_playlist.hpp"

#include "tests/media/case_names.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using types::MediaVariant;

url::Url const& base()
{
    static auto const url = url::Url::parse("https://cdn.example.com/live/master.m3u8?token=1").value();
    return url;
}

// Folds both outcomes into one string, so a test can compare the complete error text, prefix
// included, and an unexpected acceptance shows up as "accepted" in the failure output.
std::string refusal(std::string_view text)
{
    auto const checked = media::check_hls_playlist_text(text);
    if (checked) {
        return "accepted";
    }
    return types::to_string(checked.error());
}

// The header is matched as a prefix once leading white space is skipped. Neither a line break nor
// a space has to follow it, so "#EXTM3Uanything" passes.
TEST(HlsPlaylistText, AcceptsTheHeaderAfterUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(refusal("#EXTM3U\n#EXT-X-VERSION:3\n"), "accepted");
    EXPECT_EQ(refusal("\r\n\n  \t#EXTM3U"), "accepted");
    EXPECT_EQ(refusal("\u00A0\u3000#EXTM3U\n"), "accepted") << "no-break and ideographic spaces are white space";
    EXPECT_EQ(refusal("#EXTM3Uanything"), "accepted");
}

TEST(HlsPlaylistText, RefusesWithTheByteLengthAndAQuoted40CharacterPreview)
{
    // The header is case-sensitive: the lower-case form is refused, with 7 letters and signs plus
    // the line feed counted as 8 bytes.
    EXPECT_EQ(refusal("#extm3u\n"),
              "Invalid operation: URL does not contain a valid HLS playlist (got 8 bytes, starts with \"#extm3u\\n\")");
    EXPECT_EQ(refusal("<!DOCTYPE html>\n<html><head><title>Not Found</title></head><body></body></html>\n"),
              "Invalid operation: URL does not contain a valid HLS playlist (got 80 bytes, starts with "
              "\"<!DOCTYPE html>\\n<html><head><title>Not F\")");
    EXPECT_EQ(refusal(""),
              "Invalid operation: URL does not contain a valid HLS playlist (got 0 bytes, starts with \"\")");
    // Escapes for what does not print; "é" is one character of two bytes.
    EXPECT_EQ(refusal(std::string{"\t\"q\" \\ \r\n"} + '\0' + "\x01\x7F\u00A0\u200B\u00E9#EXTM3U"),
              "Invalid operation: URL does not contain a valid HLS playlist (got 26 bytes, starts with "
              "\"\\t\\\"q\\\" \\\\ \\r\\n\\0\\u{1}\\u{7f}\\u{a0}\\u{200b}\u00E9#EXTM3U\")");
}

TEST(HlsPlaylistText, PreviewCountsCharactersNotBytes)
{
    // 45 + 2 = 47 bytes but 46 characters; the cut falls inside the run of x.
    auto const text = std::string(45, 'x') + "\u00E9";
    // 39 + 3 * 2 = 45 bytes but 42 characters. The preview keeps 39 x and one whole é, which is 41
    // bytes; a cut at 40 bytes would split that é and leave invalid UTF-8.
    auto const wide = std::string(39, 'x') + "\u00E9\u00E9\u00E9";
    EXPECT_EQ(refusal(text),
              "Invalid operation: URL does not contain a valid HLS playlist (got 47 bytes, starts with \"" +
                  std::string(40, 'x') + "\")");
    EXPECT_EQ(refusal(wide),
              "Invalid operation: URL does not contain a valid HLS playlist (got 45 bytes, starts with \"" +
                  std::string(39, 'x') + "\u00E9\")");
}

// The decision is a case-sensitive text search and not a parse, so a comment that names the tag is
// enough. It is looser than the variant parser: a text can count as a master and still give no
// variants.
TEST(HlsPlaylistText, AnyMentionOfStreamInfMakesAMasterPlaylist)
{
    EXPECT_TRUE(media::is_master_playlist("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n"));
    EXPECT_TRUE(media::is_master_playlist("#EXTM3U\n# note: no #EXT-X-STREAM-INF here\n#EXTINF:4,\na.ts\n"));
    EXPECT_FALSE(media::is_master_playlist("#EXTM3U\n#ext-x-stream-inf:BANDWIDTH=1\na.m3u8\n"));
    // This tag does not contain the text "#EXT-X-STREAM-INF", so a search for that complete tag
    // name would fail here.
    EXPECT_TRUE(media::is_master_playlist("#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:URI=\"i.m3u8\"\n"));
}

struct AttributeCase
{
    std::string list;
    std::string name;
    // Empty optional means the attribute was not found; an empty string means it was found with
    // nothing after the equals sign, as in "A=".
    std::optional<std::string> value;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as raw object bytes.
void PrintTo(AttributeCase const& c, std::ostream* out)
{
    *out << shown(c.list) << " / " << c.name;
}

class HlsAttribute : public ::testing::TestWithParam<AttributeCase>
{};

TEST_P(HlsAttribute, FindsTheFirstPieceWithTheWholeNameOutsideQuotes)
{
    auto const& c = GetParam();
    EXPECT_EQ(media::hls_attribute(c.list, c.name), c.value) << c.list << " / " << c.name;
}

// The list is cut at commas outside quotes, each piece is trimmed, and the name is what stands
// before the equals sign. So "  A= 1 " becomes "A= 1" and gives " 1", with the inner space kept,
// while "A =1" has the name "A " and does not match. Surrounding quotes are all stripped, which
// turns ""x"" into x, but a quote inside the value stays. With a repeated name the first one wins.
INSTANTIATE_TEST_SUITE_P(Lists,
                         HlsAttribute,
                         ::testing::Values(AttributeCase{"AVERAGE-BANDWIDTH=2,BANDWIDTH=1", "BANDWIDTH", "1"},
                                           AttributeCase{"AVERAGE-BANDWIDTH=2", "BANDWIDTH", std::nullopt},
                                           AttributeCase{"BANDWIDTH=1,AVERAGE-BANDWIDTH=2", "AVERAGE-BANDWIDTH", "2"},
                                           AttributeCase{R"(CODECS="avc1.4d401f,mp4a.40.2",RESOLUTION=1x2)", "CODECS",
                                                         "avc1.4d401f,mp4a.40.2"},
                                           AttributeCase{R"(CODECS="avc1,mp4a",RESOLUTION=1x2)", "RESOLUTION", "1x2"},
                                           AttributeCase{R"(URI=""x"")", "URI", "x"},
                                           AttributeCase{R"(NAME="a"b")", "NAME", "a\"b"},
                                           AttributeCase{"A=1,A=2", "A", "1"},
                                           AttributeCase{"  A= 1 ,B=2", "A", " 1"},
                                           AttributeCase{"A =1", "A", std::nullopt},
                                           AttributeCase{"A=", "A", ""},
                                           AttributeCase{"A", "A", std::nullopt},
                                           AttributeCase{"bandwidth=1", "BANDWIDTH", std::nullopt},
                                           AttributeCase{"", "A", std::nullopt},
                                           AttributeCase{"B=1,", "B", "1"}));

// One variant's attribute list under the master-playlist rules.
MediaVariant only_variant(std::string const& attributes)
{
    // The attributes are pasted in right after the colon, so they must not hold a line break, or
    // the rest would be read as a line of its own.
    auto const variants =
        media::parse_master_playlist("#EXTM3U\n#EXT-X-STREAM-INF:" + attributes + "\nv.m3u8\n", base());
    // An ASSERT macro cannot be used in a function that returns a value. The failure is recorded
    // here and a default variant returned, because front() on an empty vector is undefined.
    if (variants.size() != 1) {
        ADD_FAILURE() << attributes << " gave " << variants.size() << " variants";
        return {};
    }
    return variants.front();
}

// One attribute list with the fields expected from it. Width and height are separate optionals
// because one half of a resolution can be read without the other.
struct VariantCase
{
    std::string attributes;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::uint64_t> bandwidth;
    // Taken from the height if there is one, otherwise from the bandwidth, otherwise "Unknown". A
    // width alone does not count: "1280x" with bandwidth 999 is labelled "0 kbps".
    std::string label;
    // In these cases true exactly when neither width nor height was read, so half a resolution is
    // enough to make it false.
    bool audio_only;
};

void PrintTo(VariantCase const& c, std::ostream* out)
{
    *out << shown(c.attributes);
}

class HlsMasterVariant : public ::testing::TestWithParam<VariantCase>
{};

TEST_P(HlsMasterVariant, ReadsResolutionAndBandwidthStrictly)
{
    auto const& c = GetParam();
    auto const variant = only_variant(c.attributes);
    EXPECT_EQ(variant.width, c.width) << c.attributes;
    EXPECT_EQ(variant.height, c.height) << c.attributes;
    EXPECT_EQ(variant.bandwidth, c.bandwidth) << c.attributes;
    EXPECT_EQ(variant.label, c.label) << c.attributes;
    EXPECT_EQ(variant.audio_only, c.audio_only) << c.attributes;
    // Not a column of the table, since it stays absent whatever the attributes are.
    EXPECT_EQ(variant.estimated_size, std::nullopt);
}

auto constexpr None32 = std::optional<std::uint32_t>{};
// An attribute that is not there and one that cannot be read give the same result: both
// "BANDWIDTH=abc" and a list without BANDWIDTH expect this value.
auto constexpr None64 = std::optional<std::uint64_t>{};

// Numbers may carry a plus sign but no minus and no spaces, and one too large for its type counts
// as absent: 4294967296 is 2^32, one past the height's range, and 18446744073709551616 is 2^64.
// The separator is a lower-case x, and a second x discards both halves. Labels switch to Mbps only
// above 1000000, so exactly 1000000 reads "1000 kbps" and 1000001 reads "1.0 Mbps". Kilobits are
// cut, not rounded (999 gives 0), while 1.25 Mbps prints as "1.2".
INSTANTIATE_TEST_SUITE_P(
    Attributes,
    HlsMasterVariant,
    ::testing::Values(VariantCase{"BANDWIDTH=2560000,RESOLUTION=1280x720", 1280U, 720U, 2560000U, "720p", false},
                      VariantCase{"BANDWIDTH=1250000,RESOLUTION=1280X720", None32, None32, 1250000U, "1.2 Mbps", true},
                      VariantCase{"BANDWIDTH=1,RESOLUTION=x720", None32, 720U, 1U, "720p", false},
                      VariantCase{"BANDWIDTH=999,RESOLUTION=1280x", 1280U, None32, 999U, "0 kbps", false},
                      VariantCase{"BANDWIDTH=5,RESOLUTION=1x2x3", None32, None32, 5U, "0 kbps", true},
                      VariantCase{"BANDWIDTH=5,RESOLUTION=+640x+360", 640U, 360U, 5U, "360p", false},
                      VariantCase{"BANDWIDTH=5,RESOLUTION=640x4294967296", 640U, None32, 5U, "0 kbps", false},
                      VariantCase{"BANDWIDTH=5,RESOLUTION=640 x 360", None32, None32, 5U, "0 kbps", true},
                      VariantCase{"BANDWIDTH=abc,RESOLUTION=", None32, None32, None64, "Unknown", true},
                      VariantCase{"BANDWIDTH=-5", None32, None32, None64, "Unknown", true},
                      VariantCase{"BANDWIDTH=+", None32, None32, None64, "Unknown", true},
                      VariantCase{"BANDWIDTH=", None32, None32, None64, "Unknown", true},
                      VariantCase{"BANDWIDTH=18446744073709551616", None32, None32, None64, "Unknown", true},
                      VariantCase{"BANDWIDTH=18446744073709551615", None32, None32, 18446744073709551615U,
                                  "18446744073709.6 Mbps", true},
                      VariantCase{"BANDWIDTH=+64000", None32, None32, 64000U, "64 kbps", true},
                      VariantCase{R"(BANDWIDTH="1000000")", None32, None32, 1000000U, "1000 kbps", true},
                      VariantCase{"BANDWIDTH=1000001", None32, None32, 1000001U, "1.0 Mbps", true},
                      VariantCase{"RESOLUTION=1920x1080", 1920U, 1080U, None64, "1080p", false}));

TEST(HlsMasterPlaylist, ResolvesSortsAndDescribesEachVariant)
{
    // The bandwidths stand in the order 800000, 2560000, 64000, so the result is right only if it
    // was sorted. AVERAGE-BANDWIDTH=9 comes before BANDWIDTH to catch a match on part of a name,
    // which would sort that variant last.
    auto const text =
        std::string{"#EXTM3U\n"
                    "#EXT-X-VERSION:3\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\n"
                    "360p/index.m3u8\n"
                    "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=9,BANDWIDTH=2560000,RESOLUTION=1280x720\n"
                    "https://Other.example.com/720p.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\n"
                    "../audio.m3u8\n"};

    auto const variants = media::parse_master_playlist(text, base());

    // The braces fill the variant by position: URL, label, width, height, bandwidth, codecs, audio
    // only, estimated size. The absolute URL keeps its capital O, as it is not resolved.
    auto const expected = std::vector<MediaVariant>{
        {"https://Other.example.com/720p.m3u8", "720p", 1280U, 720U, 2560000U, std::nullopt, false, std::nullopt},
        {"https://cdn.example.com/live/360p/index.m3u8", "360p", 640U, 360U, 800000U, "avc1.4d401e,mp4a.40.2", false,
         std::nullopt},
        {"https://cdn.example.com/audio.m3u8", "64 kbps", std::nullopt, std::nullopt, 64000U, "mp4a.40.2", true,
         std::nullopt},
    };
    EXPECT_EQ(variants, expected);
}

// Gives the URLs in the parser's order, highest bandwidth first, which is not the order of the
// text.
std::vector<std::string> variant_urls(std::string const& text)
{
    auto urls = std::vector<std::string>{};
    for (auto const& variant : media::parse_master_playlist(text, base())) {
        urls.push_back(variant.url);
    }
    return urls;
}

TEST(HlsMasterPlaylist, ATagTakesTheNextUriLineAndATagPassedOverStartsNoVariant)
{
    using Urls = std::vector<std::string>;
    auto const prefix = std::string{"https://cdn.example.com/live/"};

    EXPECT_EQ(variant_urls("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n"), Urls{}) << "a tag on the last line";
    // Blank lines, comments and other tags are skipped in the search for the URI, and reaching the
    // end of the text drops the variant without an error.
    EXPECT_EQ(variant_urls("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n\n# comment\n#EXT-X-ENDLIST\n"), Urls{});

    auto const two_tags = media::parse_master_playlist(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100,RESOLUTION=1x1\n#EXT-X-STREAM-INF:BANDWIDTH=900\n\nb.m3u8\n", base());
    // Has to stop the test on failure, because the next lines index the first element.
    ASSERT_EQ(two_tags.size(), 1U);
    EXPECT_EQ(two_tags[0].url, prefix + "b.m3u8");
    EXPECT_EQ(two_tags[0].bandwidth, 100U) << "the first tag's attributes, the second tag's URI";

    EXPECT_EQ(variant_urls("#EXTM3U\n  #EXT-X-STREAM-INF:BANDWIDTH=1  \n  a.m3u8  \n"), Urls{prefix + "a.m3u8"});
    EXPECT_EQ(variant_urls("#EXTM3U\n#EXT-X-STREAM-INF\na.m3u8\n"), Urls{}) << "no colon, no variant";
    EXPECT_EQ(variant_urls("#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"i.m3u8\"\ni2.m3u8\n"), Urls{});
    EXPECT_EQ(variant_urls("#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\na.m3u8\r\n"), Urls{prefix + "a.m3u8"});
    // The complete text is then one line that starts with "#EXTM3U", so no stream tag is seen.
    EXPECT_EQ(variant_urls("#EXTM3U\r#EXT-X-STREAM-INF:BANDWIDTH=1\ra.m3u8\r"), Urls{})
        << "carriage returns alone end no line";
}

// The absent bandwidth sorts as 0 and precedes the real 0 only because it stands first in the
// text. An unstable sort could swap that pair, or the two at 500.
TEST(HlsMasterPlaylist, SortIsStableAndAnAbsentBandwidthTiesWithZero)
{
    auto const text = std::string{"#EXTM3U\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=abc\nnone.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=500\nfirst500.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=0\nzero.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=500\nsecond500.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=7\nseven.m3u8\n"};
    auto const prefix = std::string{"https://cdn.example.com/live/"};

    EXPECT_EQ(variant_urls(text),
              (std::vector<std::string>{prefix + "first500.m3u8", prefix + "second500.m3u8", prefix + "seven.m3u8",
                                        prefix + "none.m3u8", prefix + "zero.m3u8"}));
}

TEST(HlsMediaPlaylist, ListsEveryUriLineInOrderAndReadsNoTag)
{
    auto const text = std::string{"#EXTM3U\n"
                                  "#EXT-X-TARGETDURATION:4\n"
                                  "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n"
                                  "#EXT-X-MAP:URI=\"init.mp4\"\n"
                                  "#EXTINF:4.0,\n"
                                  "seg-1.ts\n"
                                  "\n"
                                  "#EXT-X-BYTERANGE:1000@0\n"
                                  "#EXTINF:4.0,\n"
                                  "  all.ts \r\n"
                                  "#EXT-X-BYTERANGE:1000@1000\n"
                                  "#EXTINF:4.0,\n"
                                  "all.ts\n"
                                  "/root/seg.ts?x=1\n"
                                  "../up.ts\n"
                                  "//other.example.com/c.ts\n"
                                  "https://CDN.example.com/A%7e.ts\n"
                                  "HTTPS://CDN.Example.com:443/b.ts\n"
                                  "//bad host/c.ts\n"
                                  "#EXT-X-ENDLIST\n"};

    EXPECT_EQ(media::parse_media_playlist(text, base()),
              (std::vector<std::string>{
                  "https://cdn.example.com/live/seg-1.ts", "https://cdn.example.com/live/all.ts",
                  "https://cdn.example.com/live/all.ts", "https://cdn.example.com/root/seg.ts?x=1",
                  "https://cdn.example.com/up.ts", "https://other.example.com/c.ts",
                  "https://CDN.example.com/A%7e.ts", // kept byte for byte
                  "https://cdn.example.com/b.ts",    // resolved, so normalised
                  "//bad host/c.ts",                 // does not resolve: kept as written
              }));
}

// A playlist without segments is an empty list here, not an error.
TEST(HlsMediaPlaylist, GivesNothingWithoutUriLines)
{
    EXPECT_TRUE(media::parse_media_playlist("#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXT-X-ENDLIST\n", base()).empty());
    EXPECT_TRUE(media::parse_media_playlist("#EXTM3U\r#EXTINF:4,\rseg-1.ts\r#EXT-X-ENDLIST\r", base()).empty())
        << "a text whose lines end in carriage returns alone is one tag line";
}

} // namespace
} // namespace corvantile::test
