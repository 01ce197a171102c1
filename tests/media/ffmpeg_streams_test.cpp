/*
 * Reads back streams that ffmpeg wrote, to check the HLS and DASH readers against a real
 * packager's output rather than handwritten manifests. Each test serves a generated folder over
 * the local server, lists the variants, resolves every one and compares the URLs with the files
 * ffmpeg is known to write. It then downloads each URL, so a list that looks right but points
 * nowhere also fails.
 */
#include "core/media/dash.hpp"
#include "core/media/hls.hpp"
#include "tests/media/ffmpeg_streams.hpp"
#include "tests/media/media_net_fixture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using Urls = std::vector<std::string>;

// Streams that ffmpeg wrote, served from its output folder: what real packagers produce, read back.
class FfmpegStreamsNet : public MediaNetFixture
{
protected:
    // Skipping here keeps the test body from running, where the stream functions would throw
    // without ffmpeg.
    void SetUp() override
    {
        if (!ffmpeg_available()) {
            GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps installs it)";
        }
    }

    // Every URL answers 200 with a body; MPEG-TS bodies begin with the sync byte 0x47.
    void expect_served(Urls const& urls, bool transport_stream)
    {
        for (auto const& url : urls) {
            auto const fetched = get(url);
            EXPECT_EQ(fetched.status, 200U) << url;
            EXPECT_FALSE(fetched.body.empty()) << url;
            // The check for an empty body guards front(), which must not be called on an empty
            // string; the expectation above does not stop the test.
            if (transport_stream && !fetched.body.empty()) {
                EXPECT_EQ(fetched.body.front(), '\x47') << url;
            }
        }
    }
};

TEST_F(FfmpegStreamsNet, HlsMasterWithTwoRenditionsResolvesToItsSegments)
{
    serve_folder(hls_stream_folder());
    auto const link = server().url("/master.m3u8");

    auto const variants = run(media::list_hls_variants(client(), link, {}));

    ASSERT_TRUE(variants) << error_text(variants);
    ASSERT_EQ(variants->size(), 2U);
    auto const& big = (*variants)[0];
    auto const& small = (*variants)[1];
    EXPECT_EQ(big.label, "120p");
    EXPECT_EQ(big.width, 160U);
    EXPECT_EQ(big.url, server().url("/stream_0/index.m3u8"));
    EXPECT_TRUE(big.codecs && big.codecs->starts_with("avc1.")) << big.codecs.value_or("(none)");
    EXPECT_FALSE(big.audio_only);
    EXPECT_EQ(small.label, "60p");
    EXPECT_EQ(small.url, server().url("/stream_1/index.m3u8"));
    // The renditions were encoded at 300k and 100k. Only their order is compared, as the exact
    // figures depend on the encoder.
    EXPECT_GT(big.bandwidth.value_or(0), small.bandwidth.value_or(0));

    // Ties each variant to its folder, so that swapped renditions would be noticed.
    for (auto const& [variant, stream] : {std::pair{big, 0}, std::pair{small, 1}}) {
        auto const segments = run(media::resolve_hls(client(), variant, {}));
        ASSERT_TRUE(segments) << error_text(segments);
        auto expected = Urls{};
        // HLS segments are numbered from 0 here, while the DASH ones below start at 1.
        for (auto n = 0; n < 4; ++n) {
            expected.push_back(server().url(fmt::format("/stream_{}/seg_{}.ts", stream, n)));
        }
        EXPECT_EQ(*segments, expected);
        expect_served(*segments, true);
    }
}

TEST_F(FfmpegStreamsNet, DashTemplateResolvesToInitializationAndNumberedSegments)
{
    serve_folder(dash_stream_folder());
    auto const link = server().url("/manifest.mpd");

    auto const variants = run(media::list_dash_variants(client(), link, {}));

    ASSERT_TRUE(variants) << error_text(variants);
    ASSERT_EQ(variants->size(), 3U);
    EXPECT_EQ((*variants)[0].label, "120p");
    EXPECT_EQ((*variants)[1].label, "60p");
    EXPECT_TRUE((*variants)[2].label.starts_with("Audio ")) << (*variants)[2].label;
    EXPECT_TRUE((*variants)[2].audio_only);
    // All three variants share one URL, so resolving has to tell them apart by their other fields.
    for (auto const& variant : *variants) {
        EXPECT_EQ(variant.url, link) << "no BaseURL: every variant is rebuilt from the manifest";
    }

    // In the order the streams were mapped: large picture, small picture, tone. The variants are
    // expected in that same order, so one index serves both.
    auto const ids = std::vector<std::string>{"0", "1", "2"};
    for (auto i = std::size_t{0}; i < ids.size(); ++i) {
        auto const segments = run(media::resolve_dash(client(), (*variants)[i], {}));
        ASSERT_TRUE(segments) << error_text(segments);
        // The initialization segment must come first, since the numbered segments cannot be
        // decoded without it.
        auto expected = Urls{server().url(fmt::format("/init-{}.m4s", ids[i]))};
        for (auto n = 1; n <= 4; ++n) {
            expected.push_back(server().url(fmt::format("/chunk-{}-{}.m4s", ids[i], n)));
        }
        EXPECT_EQ(*segments, expected);
        // These are MP4 fragments, so the transport stream sync byte is not expected.
        expect_served(*segments, false);
    }
}

} // namespace
} // namespace corvantile::test
