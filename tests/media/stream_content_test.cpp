/*
 * Checks the test that tells a text answer, such as a playlist or an error page, from media data.
 * A table of first bytes exercises the in-memory function, and files made by ffmpeg exercise the
 * one that reads from disk.
 */
#include "core/media/stream_content.hpp"

#include "tests/media/ffmpeg_streams.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvantile::test {
namespace {

using namespace std::string_view_literals;

TEST(StreamContent, TextIsToldFromTheBeginningsOfMedia)
{
    struct Case
    {
        std::string_view name;
        std::string_view beginning;
        bool text;
    };
    // The sv suffix keeps the length of each literal. Without it the MP4 box would end at its
    // first zero byte and be tested as an empty text. An incomplete UTF-8 character passes only at
    // the very end, where an excerpt may cut it; the stray byte E9 in the middle of the Latin-1
    // text does not.
    auto const cases = {
        Case{"nothing", ""sv, true},
        Case{"a playlist", "#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\nindex.m3u8\r\n"sv, true},
        Case{"a web page in Chinese", "<html><body>\xE8\xAB\x8B\xE7\x99\xBB\xE5\x85\xA5</body></html>\t\f"sv, true},
        Case{"a character cut by the excerpt's end", "Not found \xE8\xAB"sv, true},
        Case{"a transport stream packet", "\x47\x40\x00\x10\x00\x00\xB0\x0D"sv, false},
        Case{"an MP4 box", "\x00\x00\x00\x18\x66\x74\x79\x70isom"sv, false},
        Case{"an ADTS frame", "\xFF\xF1\x50\x80\x02\x1F\xFC"sv, false},
        Case{"a WebM header", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81"sv, false},
        Case{"text with an escape", "abc\x1B[0m"sv, false},
        Case{"Latin-1 text", "caf\xE9 cr\xE8me"sv, false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(media::is_text_not_media(c.beginning), c.text) << c.name;
    }
}

TEST(StreamContent, AStreamThatFfmpegMadeIsMedia)
{
    if (!ffmpeg_available()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    EXPECT_FALSE(media::holds_text_not_media(hls_stream_folder() / "stream_0" / "seg_0.ts"));
    EXPECT_TRUE(media::holds_text_not_media(hls_stream_folder() / "stream_0" / "index.m3u8"));
}

} // namespace
} // namespace corvantile::test
