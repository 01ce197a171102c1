/*
 * Checks two answers drawn from the text of a link alone: whether it is a streaming link, and
 * which protocol's reader should take it. Each table row is put to both functions. HLS is also the
 * reader for links that are not streaming at all, so the reader by itself says nothing about the
 * first question.
 */
#include "core/media/streaming_url.hpp"

#include "tests/media/case_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvantile::test {
namespace {

using types::MediaProtocol;

struct LinkCase
{
    std::string link;
    bool streaming;
    MediaProtocol reader;
};

// Shows the link in place of raw bytes when a case fails; the shared namespace is what lets
// GoogleTest find it.
void PrintTo(LinkCase const& c, std::ostream* out)
{
    *out << shown(c.link);
}

class StreamingUrl : public ::testing::TestWithParam<LinkCase>
{};

TEST_P(StreamingUrl, DecidesTheRoadAndTheReaderFromTheTextBeforeTheQuery)
{
    auto const& c = GetParam();
    EXPECT_EQ(media::is_streaming_url(c.link), c.streaming) << c.link;
    EXPECT_EQ(media::reader_for_link(c.link), c.reader) << c.link;
}

// The text is cut at the question mark, and what remains must end in .m3u8 or .mpd in any letter
// case, or contain one of them followed by a slash. "index.m3u8?token=abc&x=.mp4" is thus judged
// as "index.m3u8", while "a.mpdx" has neither the ending nor the slash.
INSTANTIATE_TEST_SUITE_P(
    Links,
    StreamingUrl,
    ::testing::Values(LinkCase{"https://cdn.example.com/live/index.m3u8", true, MediaProtocol::Hls},
                      LinkCase{"https://cdn.example.com/live/INDEX.M3U8", true, MediaProtocol::Hls},
                      LinkCase{"https://cdn.example.com/vod/manifest.mpd", true, MediaProtocol::Dash},
                      LinkCase{"https://cdn.example.com/vod/Manifest.MPD", true, MediaProtocol::Dash},
                      LinkCase{"https://cdn.example.com/index.m3u8?token=abc&x=.mp4", true, MediaProtocol::Hls},
                      LinkCase{"https://cdn.example.com/manifest.mpd?t=1", true, MediaProtocol::Dash},
                      // The playlist name inside the path, the rest of it a server's business.
                      LinkCase{"https://cdn.example.com/a.m3u8/chunklist", true, MediaProtocol::Hls},
                      LinkCase{"https://cdn.example.com/a.mpd/video/1", true, MediaProtocol::Dash},
                      // A fragment is not cut off, so the text no longer ends with the playlist name.
                      LinkCase{"https://cdn.example.com/index.m3u8#t=30", false, MediaProtocol::Hls},
                      LinkCase{"https://cdn.example.com/manifest.mpd#t=30", false, MediaProtocol::Hls},
                      // Only in the query: not a streaming link.
                      LinkCase{"https://example.com/watch?src=index.m3u8", false, MediaProtocol::Hls},
                      LinkCase{"https://example.com/watch?src=a.mpd/x", false, MediaProtocol::Hls},
                      LinkCase{"https://example.com/file.m3u", false, MediaProtocol::Hls},
                      LinkCase{"https://example.com/a.mpdx", false, MediaProtocol::Hls},
                      LinkCase{"", false, MediaProtocol::Hls}));

} // namespace
} // namespace corvantile::test
