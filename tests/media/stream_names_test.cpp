/*
 * Pins down how a stream download gets its file name. A suggested name is first cleaned of
 * playlist names and placeholders, and media_output_filename then tries the cleaned name, the page
 * title and the link in turn, ending at "video.ts". The helper rules for quality labels,
 * extensions and placeholder names have tests of their own. The last test reads its cases from a
 * JSON table, so a change to the title rules has to agree with that table as well.
 */
#include "core/media/stream_names.hpp"

#include "tests/media/case_names.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>

namespace corvantile::test {
namespace {

using Name = std::optional<std::string>;

TEST(CleanMediaFilename, RefusesPlaylistNamesAndPlaceholderStems)
{
    // A name is refused when it is missing or empty, ends in a playlist extension, or has nothing
    // but a placeholder or an empty stem in front of its endings. Letter case does not matter.
    for (auto const& refused :
         {Name{}, Name{"Index.TS"}, Name{"MASTER.m3u8"}, Name{"clip.mpd"}, Name{"show.M3U8"}, Name{"playlist.ts.ts"},
          Name{".ts"}, Name{"video.mp4.ts"}, Name{"index.mpd.ts"}, Name{"Playlist.m3u8.mp4"}, Name{""}}) {
        EXPECT_EQ(media::clean_media_filename(refused), std::nullopt) << refused.value_or("(none)");
    }
    // Accepted names come back unchanged, blanks included. "Index.ts.mp4" is kept because taking
    // off .mp4 leaves "Index.ts", which is not a placeholder stem.
    for (auto const* kept : {"Lecture 1", "Film.MP4", " video", "Index.ts.mp4", "video.mkv", "my video.ts"}) {
        EXPECT_EQ(media::clean_media_filename(Name{kept}), Name{kept});
    }
}

TEST(MediaLabelSuffix, BracketsEveryLabelButDefaultAndUnknown)
{
    for (auto const* empty : {"", "Default", "DEFAULT", "Unknown", "unknown"}) {
        EXPECT_EQ(media::media_label_suffix(empty), "") << empty;
    }
    EXPECT_EQ(media::media_label_suffix("1080p"), " [1080p]");
    EXPECT_EQ(media::media_label_suffix("2.5 Mbps"), " [2.5 Mbps]");
    // The label is compared without trimming, so the trailing blank makes it an ordinary label.
    EXPECT_EQ(media::media_label_suffix("Unknown "), " [Unknown ]");
}

// One call of media_output_filename: its four arguments in order, then the name it must return.
struct OutputCase
{
    Name cleaned;
    Name page_title;
    std::string suffix;
    std::string link;
    std::string expected;
};

void PrintTo(OutputCase const& c, std::ostream* out)
{
    *out << "given " << shown_or_none(c.cleaned) << " title " << shown_or_none(c.page_title) << " link "
         << shown(c.link);
}

class MediaOutputFilename : public ::testing::TestWithParam<OutputCase>
{};

TEST_P(MediaOutputFilename, TakesTheGivenNameThenTheTitleThenTheLinkAndSanitisesEach)
{
    auto const& c = GetParam();
    EXPECT_EQ(media::media_output_filename(c.cleaned, c.page_title, c.suffix, c.link), c.expected);
}

// Its last part is a playlist name and "hls" is passed over as well, so names taken from this link
// come out as "ep1".
auto constexpr Link = "https://cdn.example.com/show/ep1/hls/master.m3u8";

// A given name gets neither the quality suffix nor an added extension. It is treated as a path of
// which the last part counts, with the backslash as a separator too: "a\b:c.ts" leaves "b:c.ts"
// and then "b_c.ts". Names with nothing left after cleaning, such as "...", pass the turn to the
// title or the link.
INSTANTIATE_TEST_SUITE_P(GivenName,
                         MediaOutputFilename,
                         ::testing::Values(OutputCase{"Lecture 1", "My Talk", " [720p]", Link, "Lecture 1"},
                                           OutputCase{"../../escape.ts", std::nullopt, "", Link, "escape.ts"},
                                           OutputCase{"a\\b:c.ts", std::nullopt, "", Link, "b_c.ts"},
                                           OutputCase{"...", "My Talk", " [720p]", Link, "My Talk [720p].ts"},
                                           OutputCase{"  ", std::nullopt, "", Link, "ep1.ts"},
                                           OutputCase{"clip\u202Eexe.ts", std::nullopt, "", Link, "clipexe.ts"}));

// A title is no path, so its slashes become underscores like other forbidden characters and
// control characters, while direction marks vanish. The limit of 200 characters applies after
// trimming: 201 letters are refused and the link is used, but 200 between blanks are accepted and
// cut to 177, which makes 180 with ".ts".
INSTANTIATE_TEST_SUITE_P(
    PageTitle,
    MediaOutputFilename,
    ::testing::Values(OutputCase{std::nullopt, "My Talk", " [720p]", Link, "My Talk [720p].ts"},
                      OutputCase{std::nullopt, "Cats: the movie?", " [720p]", Link, "Cats_ the movie_ [720p].ts"},
                      OutputCase{std::nullopt, "a/b\\c*d\"e<f>g|h", "", Link, "a_b_c_d_e_f_g_h.ts"},
                      OutputCase{std::nullopt, " \u00A0Padded\u3000\n", "", Link, "Padded.ts"},
                      OutputCase{std::nullopt, "Tab\tInside", " [720p]", Link, "Tab_Inside [720p].ts"},
                      OutputCase{std::nullopt, "Bell\x07", "", Link, "Bell_.ts"},
                      OutputCase{std::nullopt, "Talk\u2067\u200F", "", Link, "Talk.ts"},
                      OutputCase{std::nullopt, "   ", " [720p]", Link, "ep1.ts"},
                      OutputCase{std::nullopt, std::string(201, 't'), "", Link, "ep1.ts"},
                      OutputCase{std::nullopt, "  " + std::string(200, 't') + "  ", "", Link,
                                 std::string(177, 't') + ".ts"}));

// The link's path is searched from its end for a part that is neither empty, a playlist name nor a
// folder like "hls" or "dash". Percent escapes stay encoded and a raw blank becomes %20. The host
// is not used as a name, so a link without a usable part, or text that is no link, gives
// "video.ts".
INSTANTIATE_TEST_SUITE_P(
    Link,
    MediaOutputFilename,
    ::testing::Values(
        OutputCase{std::nullopt, std::nullopt, " [720p]", Link, "ep1.ts"},
        OutputCase{std::nullopt, std::nullopt, "", "https://example.com/a/b/", "b.ts"},
        OutputCase{std::nullopt, std::nullopt, "", "https://example.com/videos/Clip%201.mp4", "Clip%201.mp4"},
        OutputCase{std::nullopt, std::nullopt, "", "https://example.com/videos/Clip 2.mp4?x#y", "Clip%202.mp4"},
        OutputCase{std::nullopt, std::nullopt, "", "https://example.com/media/intro.TS", "intro.TS.ts"},
        OutputCase{std::nullopt, std::nullopt, "", "https://example.com/DASH/HLS/x.MPD//", "video.ts"},
        OutputCase{std::nullopt, std::nullopt, "", "https://example.com/dash/manifest.mpd", "video.ts"},
        OutputCase{std::nullopt, std::nullopt, "", "https://example.com/a|b/index.m3u8", "a_b.ts"},
        OutputCase{std::nullopt, std::nullopt, "", "not a link/with/path.m3u8", "video.ts"},
        OutputCase{std::nullopt, std::nullopt, "", "https://example.com", "video.ts"}));

TEST(EnsureStreamExtension, KeepsTsAndMp4AndReplacesPlaylistEndings)
{
    EXPECT_EQ(media::ensure_stream_extension("movie.ts"), "movie.ts");
    EXPECT_EQ(media::ensure_stream_extension("movie.mp4"), "movie.mp4");
    EXPECT_EQ(media::ensure_stream_extension("Film.MP4"), "Film.MP4.ts");
    EXPECT_EQ(media::ensure_stream_extension("Lecture 1"), "Lecture 1.ts");
    EXPECT_EQ(media::ensure_stream_extension("show.m3u8.m3u8"), "show.ts");
    EXPECT_EQ(media::ensure_stream_extension("show.M3U8"), "show.M3U8.ts");
}

TEST(IsPlaceholderMediaName, KnowsOnlyTsAndMp4Endings)
{
    // The .ts endings come off before .mp4, so "index.mp4.ts" is reduced to "index", whereas
    // "index.ts.mp4" in the second list stops at "index.ts".
    for (auto const* placeholder : {"video.ts", "Index.TS", "playlist.mp4", "master", "index.mp4.ts", "VIDEO.ts.ts"}) {
        EXPECT_TRUE(media::is_placeholder_media_name(placeholder)) << placeholder;
    }
    // An empty stem is not a placeholder here, though clean_media_filename refuses "" and ".ts"
    // all the same.
    for (auto const* real : {"index.ts.mp4", "index.m3u8", "my video.ts", "", ".ts", "index.mpd"}) {
        EXPECT_FALSE(media::is_placeholder_media_name(real)) << real;
    }
}

// The interface reads the same table: both give a stream the same name from its page title.
TEST(PageTitleName, GivesTheNamesOfTheTableTheInterfaceShares)
{
    auto file = std::ifstream{std::string{CV_UI_CONTRACT} + "/shared/stream-title-names.json"};
    ASSERT_TRUE(file) << "the table of stream title names is missing";
    auto const table = nlohmann::json::parse(file);
    // With an empty table the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(table.at("cases").empty());
    for (auto const& row : table.at("cases")) {
        auto const title = media::page_title_name(row.at("title").get<std::string>());
        // page_title_name gives the name without its extension, or nothing for an unusable title,
        // for which the table is expected to say "video.ts".
        EXPECT_EQ(title ? *title + ".ts" : std::string{"video.ts"}, row.at("name").get<std::string>())
            << row.at("case").get<std::string>();
    }
}

} // namespace
} // namespace corvantile::test
