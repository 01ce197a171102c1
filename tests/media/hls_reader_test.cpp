/*
 * Drives the two HLS reading calls, listing variants and resolving one into segments, over real
 * HTTP requests to a test server. A test first registers resources by path, then runs a call to
 * its end through the fixture and compares either the result or the complete error text. Request
 * counts and recorded headers show what was fetched as well as what was returned. Parsing details
 * are left to the tests on plain text; what matters here is redirects, size limits, decoding and
 * the choice between master and media playlists.
 */
#include "core/http/default_client.hpp"
#include "core/media/hls.hpp"
#include "tests/media/media_net_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using types::MediaVariant;
using Urls = std::vector<std::string>;

// Names no charset, so a body served with this type is decoded as UTF-8. The decoding test depends
// on that.
auto constexpr PlaylistType = "application/vnd.apple.mpegurl";
// 16777216 bytes, the largest body that is still accepted.
auto constexpr SixteenMiB = std::size_t{16 * 1024 * 1024};

class HlsReaderNet : public MediaNetFixture
{
protected:
    types::Result<std::vector<MediaVariant>> list(std::string const& link, http::HeaderList headers = {})
    {
        return run(media::list_hls_variants(client(), link, std::move(headers)));
    }

    // Sets nothing but the URL, so these tests also show that resolving needs no other field of
    // the variant.
    types::Result<Urls> resolve(std::string const& url, http::HeaderList headers = {})
    {
        auto variant = MediaVariant{};
        variant.url = url;
        return run(media::resolve_hls(client(), variant, std::move(headers)));
    }

    // The text goes out byte for byte, which lets a test serve invalid UTF-8 or a byte order mark.
    void serve_playlist(std::string path, std::string text)
    {
        server().serve(std::move(path), Resource::bytes(std::move(text), PlaylistType));
    }
};

// "v360/index.m3u8" must land under /new/dir/, the directory of the final URL; resolving against
// the requested link would give /old/. The query of the redirect target does not pass to the
// variants.
TEST_F(HlsReaderNet, ListsAMasterBehindARedirectAgainstTheUrlThatAnswered)
{
    server().serve("/old/master.m3u8", Resource::redirect("/new/dir/master.m3u8?sig=2"));
    serve_playlist("/new/dir/master.m3u8",
                   "#EXTM3U\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\n"
                   "v360/index.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\n"
                   "https://cdn.example.com/v720/index.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\n"
                   "/audio/index.m3u8\n");
    auto const link = server().url("/old/master.m3u8");

    auto const variants = list(link, http::media_request_headers("session=abc", "https://site.example/watch"));

    // Dereferencing a failed result is not allowed, so the test has to stop here, with the error
    // text as its message.
    ASSERT_TRUE(variants) << error_text(variants);
    auto const expected = std::vector<MediaVariant>{
        {"https://cdn.example.com/v720/index.m3u8", "720p", 1280U, 720U, 2000000U, std::nullopt, false, std::nullopt},
        {server().url("/new/dir/v360/index.m3u8"), "360p", 640U, 360U, 800000U, "avc1.4d401e,mp4a.40.2", false,
         std::nullopt},
        {server().url("/audio/index.m3u8"), "64 kbps", std::nullopt, std::nullopt, 64000U, "mp4a.40.2", true,
         std::nullopt},
    };
    EXPECT_EQ(*variants, expected);

    // Looks at the request made after the redirect, so the headers must have been sent again on
    // the second hop and not just on the first.
    auto const sent = server().last_request("/new/dir/master.m3u8");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Referer"), "https://site.example/watch");
    EXPECT_EQ(sent->header("User-Agent"), std::string{http::DefaultUserAgent});
    EXPECT_EQ(sent->header("Cookie"), "session=abc");
}

TEST_F(HlsReaderNet, ResolvesAVariantIntoItsSegmentsBesideTheRedirectTarget)
{
    // The target is given by the server's localhost URL, and the expected segments are built the
    // same way, so host as well as directory must come from the redirect target.
    server().serve("/media/index.m3u8", Resource::redirect(server().localhost_url("/cdn/abc/index.m3u8")));
    serve_playlist("/cdn/abc/index.m3u8",
                   "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg-1.ts\n#EXTINF:2,\n../seg-2.ts\n"
                   "#EXTINF:2,\nhttps://other.example.com/seg-3.ts\n#EXT-X-ENDLIST\n");

    auto const segments = resolve(server().url("/media/index.m3u8"));

    ASSERT_TRUE(segments) << error_text(segments);
    EXPECT_EQ(*segments, (Urls{server().localhost_url("/cdn/abc/seg-1.ts"), server().localhost_url("/cdn/seg-2.ts"),
                               "https://other.example.com/seg-3.ts"}));
}

// A media playlist has no variants to list, so the link itself becomes the single one. Its URL
// must be the link unchanged, with its query and the %20 escape, because resolving fetches it
// again.
TEST_F(HlsReaderNet, AMediaPlaylistLinkIsOneDefaultVariantThatLeadsBackToIt)
{
    serve_playlist("/live/chunks.m3u8", "\n\n  #EXTM3U\r\n#EXTINF:2,\r\nc1.ts\r\n#EXTINF:2,\r\nc2.ts\r\n");
    auto const link = server().url("/live/chunks.m3u8?token=a%20b");

    auto const variants = list(link);
    ASSERT_TRUE(variants) << error_text(variants);
    auto expected = MediaVariant{};
    expected.url = link;
    expected.label = "Default";
    EXPECT_EQ(*variants, std::vector<MediaVariant>{expected});

    // Passes on the listed variant itself, as a caller would, instead of building a new one from
    // its URL.
    auto const segments = run(media::resolve_hls(client(), variants->front(), {}));
    ASSERT_TRUE(segments) << error_text(segments);
    EXPECT_EQ(*segments, (Urls{server().url("/live/c1.ts"), server().url("/live/c2.ts")}));
    // One request to list and one to resolve: the text read the first time is not kept.
    EXPECT_EQ(server().request_count("/live/chunks.m3u8"), 2U);
}

// Resolving follows one master and no more. In /a both 900 entries tie and the first wins, so
// high.m3u8 is fetched and twin.m3u8 is not needed. In /c the best variant is again a master,
// which is an error, and the playlist named inside it is not requested.
TEST_F(HlsReaderNet, AVariantThatLeadsToAnotherMasterTakesItsBestVariant)
{
    serve_playlist("/a/master.m3u8",
                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100\nlow.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=900\n"
                   "../b/high.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=900\ntwin.m3u8\n");
    serve_playlist("/b/high.m3u8", "#EXTM3U\n#EXTINF:1,\nh1.ts\n");
    serve_playlist("/c/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\ninner-master.m3u8\n");
    serve_playlist("/c/inner-master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv/index.m3u8\n");
    // Its tag has no URI line after it, so this master offers no variant to follow.
    serve_playlist("/d/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n");

    EXPECT_EQ(resolve(server().url("/a/master.m3u8")).value(), Urls{server().url("/b/h1.ts")});
    EXPECT_EQ(server().request_count("/a/low.m3u8"), 0U);
    EXPECT_EQ(error_text(resolve(server().url("/c/master.m3u8"))),
              "Invalid operation: The HLS variant is itself a master playlist")
        << "the lines of a master are playlists, never segments";
    EXPECT_EQ(server().request_count("/c/v/index.m3u8"), 0U);
    EXPECT_EQ(error_text(resolve(server().url("/d/master.m3u8"))), "Invalid operation: Empty HLS master playlist");
}

TEST_F(HlsReaderNet, ReportsEachFailureWithItsText)
{
    server().serve("/missing.m3u8", Resource::status(404));
    server().serve("/page.m3u8", Resource::bytes("<html><body>Sign in to watch</body></html>", "text/html"));
    serve_playlist("/iframes.m3u8", "#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"i.m3u8\"\n");
    // The comment alone makes this count as a master, so the listing fails although the text holds
    // a playable segment line.
    serve_playlist("/commented.m3u8", "#EXTM3U\n# converted from #EXT-X-STREAM-INF\n#EXTINF:1,\na.ts\n");
    serve_playlist("/lower.m3u8", "#extm3u\n#EXTINF:1,\na.ts\n");

    EXPECT_EQ(error_text(list(server().url("/missing.m3u8"))),
              "Server error: 404 - Failed to fetch HLS playlist: " + server().url("/missing.m3u8"));
    EXPECT_EQ(error_text(resolve(server().url("/missing.m3u8"))),
              "Server error: 404 - Failed to fetch HLS playlist: " + server().url("/missing.m3u8"));
    EXPECT_EQ(error_text(list(server().url("/page.m3u8"))),
              "Invalid operation: URL does not contain a valid HLS playlist (got 42 bytes, starts with "
              "\"<html><body>Sign in to watch</body></htm\")");
    EXPECT_EQ(error_text(list(server().url("/lower.m3u8"))),
              "Invalid operation: URL does not contain a valid HLS playlist (got 24 bytes, starts with "
              "\"#extm3u\\n#EXTINF:1,\\na.ts\\n\")");
    // A master whose only streams are I-frame streams has nothing to play.
    EXPECT_EQ(error_text(list(server().url("/iframes.m3u8"))),
              "Invalid operation: No variants found in HLS master playlist");
    // The same playlist fails in both calls, but with different texts: listing says that no
    // variants were found, resolving calls the master empty.
    EXPECT_EQ(error_text(resolve(server().url("/iframes.m3u8"))), "Invalid operation: Empty HLS master playlist");
    EXPECT_EQ(error_text(list(server().url("/commented.m3u8"))),
              "Invalid operation: No variants found in HLS master playlist");

    // The server is destroyed when the lambda returns, so the URL names a port where nothing
    // listens any more. The rest of the message depends on the system, hence the check on the
    // prefix alone.
    auto const closed_port_url = [] {
        auto const gone = HttpTestServer{};
        return gone.url("/index.m3u8");
    }();
    EXPECT_TRUE(error_text(list(closed_port_url)).starts_with("Network error: "));
    // A host with a space cannot be requested at all, yet it is reported under the same prefix as
    // a refused connection.
    EXPECT_TRUE(error_text(list("https://bad host/index.m3u8")).starts_with("Network error: "));
}

TEST_F(HlsReaderNet, RefusesBodiesLargerThanSixteenMebibytes)
{
    auto const header = std::string{"#EXTM3U\n"};
    // The 8 header bytes and 16777208 fill characters give exactly the limit. Filling with '#'
    // keeps it all in tag lines with no mention of a stream, so the listing succeeds with the
    // default variant.
    auto const largest = header + std::string(SixteenMiB - header.size(), '#');
    server().serve("/largest.m3u8", Resource::bytes(largest, PlaylistType));
    server().serve("/stated.m3u8", Resource::bytes(largest + "#", PlaylistType));
    // A chunked body does not state its length in advance, so the limit must also hold while bytes
    // are counted as they arrive.
    server().serve("/chunked.m3u8", Resource::bytes(largest + "#", PlaylistType).chunked());

    EXPECT_EQ(error_text(list(server().url("/largest.m3u8"))), "ok");
    EXPECT_EQ(error_text(list(server().url("/stated.m3u8"))), "Invalid operation: Playlist larger than 16 MiB");
    EXPECT_EQ(error_text(list(server().url("/chunked.m3u8"))), "Invalid operation: Playlist larger than 16 MiB");
}

// The byte E9 is é in ISO-8859-1 but invalid alone in UTF-8, so the same body gives two different
// URLs depending on the declared charset. The percent-encoded result shows which decoding took
// place: C3 A9 for é, EF BF BD for the replacement character.
TEST_F(HlsReaderNet, DecodesTheBodyByItsCharsetOrByteOrderMark)
{
    serve_playlist("/latin.m3u8", "#EXTM3U\n#EXTINF:1,\ncaf\xE9.ts\n");
    server().serve("/declared.m3u8",
                   Resource::bytes("#EXTM3U\n#EXTINF:1,\ncaf\xE9.ts\n", "audio/mpegurl; charset=\"ISO-8859-1\""));
    // The mark has to be removed in decoding. It is not white space, so if it stayed in front of
    // the header the text would be refused.
    serve_playlist("/bom.m3u8", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,\ncaf\xC3\xA9.ts\n");

    EXPECT_EQ(resolve(server().url("/latin.m3u8")).value(), Urls{server().url("/caf%EF%BF%BD.ts")})
        << "UTF-8 when no charset is declared: the stray byte becomes U+FFFD";
    EXPECT_EQ(resolve(server().url("/declared.m3u8")).value(), Urls{server().url("/caf%C3%A9.ts")});
    EXPECT_EQ(resolve(server().url("/bom.m3u8")).value(), Urls{server().url("/caf%C3%A9.ts")});
}

} // namespace
} // namespace corvantile::test
