/*
 * Runs the DASH reader against a local HTTP server, from fetching a manifest to the final segment
 * URLs. Listing turns a manifest into variants; resolving takes one variant back to its URLs,
 * reading the manifest again if the variant points to one. The tests therefore check request
 * counts as well as results. The last test goes through the general media functions, where the
 * link decides between DASH and HLS.
 */
#include "core/media/dash.hpp"
#include "core/media/media_reader.hpp"
#include "tests/media/media_net_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using types::MediaVariant;
using Urls = std::vector<std::string>;

auto constexpr ManifestType = "application/dash+xml";

// Two video Representations addressed by the set's template, and an audio one that is a single file.
auto constexpr Manifest = R"(<?xml version="1.0" encoding="utf-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT0H0M6.0S">
  <Period id="0">
    <AdaptationSet mimeType="video/mp4" codecs="avc1.64001f">
      <SegmentTemplate initialization="init-$RepresentationID$.mp4" media="seg-$RepresentationID$-$Number$.m4s"
                       duration="2000" timescale="1000" startNumber="1"/>
      <Representation id="sd" bandwidth="800000" width="640" height="360"/>
      <Representation id="hd" bandwidth="3000000" width="1280" height="720"/>
    </AdaptationSet>
    <AdaptationSet mimeType="audio/mp4" lang="en">
      <Representation id="en" bandwidth="128000" codecs="mp4a.40.2"><BaseURL>audio/en.mp4</BaseURL></Representation>
    </AdaptationSet>
  </Period>
</MPD>)";

class DashReaderNet : public MediaNetFixture
{
protected:
    types::Result<std::vector<MediaVariant>> list(std::string const& link)
    {
        return run(media::list_dash_variants(client(), link, {}));
    }

    types::Result<Urls> resolve(MediaVariant variant) { return run(media::resolve_dash(client(), variant, {})); }
};

// Templated variants keep the link as it was given, before the redirect, since resolving fetches
// it again. Relative URLs in the manifest resolve against the address after the redirect, so they
// begin with /v/ and not /old/.
TEST_F(DashReaderNet, ListsAndResolvesBehindARedirect)
{
    server().serve("/old/manifest.mpd", Resource::redirect("/v/manifest.mpd"));
    server().serve("/v/manifest.mpd", Resource::bytes(Manifest, ManifestType));
    auto const link = server().url("/old/manifest.mpd");

    auto const variants = list(link);

    ASSERT_TRUE(variants) << error_text(variants);
    // The 720p variant is expected first although the manifest names it second, so the indexes
    // used below follow the listed order, not the manifest's.
    auto const expected = std::vector<MediaVariant>{
        {link, "720p", 1280U, 720U, 3000000U, "avc1.64001f", false, std::nullopt},
        {link, "360p", 640U, 360U, 800000U, "avc1.64001f", false, std::nullopt},
        {server().url("/v/audio/en.mp4"), "Audio 128kbps", std::nullopt, std::nullopt, 128000U, "mp4a.40.2", true,
         std::nullopt},
    };
    EXPECT_EQ(*variants, expected);

    auto const sd = resolve((*variants)[1]);
    ASSERT_TRUE(sd) << error_text(sd);
    // The manifest lasts 6 seconds and a segment 2000/1000 = 2 seconds, which gives numbers 1 to 3
    // after the initialization segment.
    EXPECT_EQ(*sd, (Urls{server().url("/v/init-sd.mp4"), server().url("/v/seg-sd-1.m4s"),
                         server().url("/v/seg-sd-2.m4s"), server().url("/v/seg-sd-3.m4s")}));
    EXPECT_EQ(server().request_count("/v/manifest.mpd"), 2U) << "resolving reads a fresh copy";

    EXPECT_EQ(resolve((*variants)[2]).value(), Urls{server().url("/v/audio/en.mp4")});
    EXPECT_EQ(server().request_count("/v/manifest.mpd"), 2U) << "a single file is not fetched";
}

// The ending .mpd is matched in lower case and at the end of the path: a query after it is
// allowed, a fragment or a further path part is not. With any other ending the variant's URL is
// itself the whole answer.
TEST_F(DashReaderNet, TakesAUrlThatDoesNotEndInMpdAsOneWholeFile)
{
    for (auto const* path : {"/a/manifest.MPD", "/a/manifest.mpd#t=1", "/a/manifest.mpd/x", "/a/clip.mp4"}) {
        auto variant = MediaVariant{};
        variant.url = server().url(path);
        EXPECT_EQ(resolve(variant).value(), Urls{variant.url});
    }
    // Nothing is served at these paths yet, so an empty request log shows that the URLs were
    // returned without a fetch.
    EXPECT_TRUE(server().requests().empty());

    server().serve("/a/manifest.mpd", Resource::bytes(Manifest, ManifestType));
    auto variant = MediaVariant{};
    variant.url = server().url("/a/manifest.mpd?token=1");
    variant.height = 720;
    variant.bandwidth = 3000000;
    variant.codecs = "avc1.64001f";
    EXPECT_EQ(resolve(variant).value().front(), server().url("/a/init-hd.mp4"));
    // Codecs are compared exactly: one letter in another case and no Representation matches,
    // though height and bandwidth still agree.
    variant.codecs = "avc1.64001F";
    EXPECT_EQ(error_text(resolve(variant)), "Invalid operation: Could not find matching DASH representation");
}

TEST_F(DashReaderNet, ReportsEachFailureWithItsText)
{
    server().serve("/down.mpd", Resource::status(500));
    // Counted from zero, column 10 is where the mismatched name starts: 8 characters of the Period
    // tag and 2 of the closing tag's opening come before it.
    server().serve("/broken.mpd", Resource::bytes("<MPD>\n<Period></AdaptationSet></MPD>", ManifestType));
    // One byte over 16 MiB. The expected text names the size and not a parse error, so the limit
    // has to act before the XML parser sees the body.
    server().serve("/huge.mpd", Resource::bytes(std::string(16 * 1024 * 1024 + 1, ' '), ManifestType));
    server().serve("/empty.mpd", Resource::bytes("<MPD><Period/></MPD>", ManifestType));

    EXPECT_EQ(error_text(list(server().url("/down.mpd"))),
              "Server error: 500 - Failed to fetch MPD: " + server().url("/down.mpd"));
    EXPECT_EQ(error_text(list(server().url("/broken.mpd"))),
              "Invalid operation: MPD XML parse error: mismatched tag at line 2, column 10");
    EXPECT_EQ(error_text(list(server().url("/huge.mpd"))), "Invalid operation: Playlist larger than 16 MiB");
    // A Period with no sets is a valid manifest: the result is a success holding an empty list,
    // which callers must tell apart from a failure.
    auto const empty = list(server().url("/empty.mpd"));
    ASSERT_TRUE(empty) << error_text(empty);
    EXPECT_TRUE(empty->empty());
}

// The choice rests on the link's path and not on the body: an HLS playlist served under a name
// ending in .mpd goes to the XML parser and fails there.
TEST_F(DashReaderNet, TheLinkChoosesTheReader)
{
    auto const hls = std::string{"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n"};
    server().serve("/x/manifest.mpd", Resource::bytes(Manifest, ManifestType));
    server().serve("/x/stream", Resource::bytes(hls));
    server().serve("/x/hls-in.mpd", Resource::bytes(hls));

    auto const dash = run(media::list_media_variants(client(), server().url("/x/manifest.mpd?a=1"), {}));
    ASSERT_TRUE(dash) << error_text(dash);
    EXPECT_EQ(dash->size(), 3U);

    auto const plain = run(media::list_media_variants(client(), server().url("/x/stream"), {}));
    ASSERT_TRUE(plain) << error_text(plain);
    EXPECT_EQ(plain->front().url, server().url("/x/v.m3u8"));

    EXPECT_TRUE(error_text(run(media::list_media_variants(client(), server().url("/x/hls-in.mpd"), {})))
                    .starts_with("Invalid operation: MPD XML parse error: "));

    // Resolving follows the link, not the variant's own URL.
    auto variant = dash->back();
    EXPECT_EQ(run(media::resolve_media_variant(client(), server().url("/x/manifest.mpd"), variant, {})).value(),
              Urls{server().url("/x/audio/en.mp4")});
}

} // namespace
} // namespace corvantile::test
