#include "tests/desktop/browser_server_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvantile::test {
namespace {

using BrowserDialogNet = BrowserServerFixture;

auto constexpr Ok = std::string_view{R"({"success":true,"error":null})"};
auto constexpr MediaOk = std::string_view{R"({"success":true,"download_id":null,"error":null})"};

std::vector<std::string> shown_with(std::string emitted)
{
    return {std::move(emitted), "show main", "unminimize main", "attention main"};
}

struct DialogCase
{
    std::string_view name;
    std::string_view route;
    std::string body;
    std::string_view reply;
    std::vector<std::string> log; // what the host was asked, in order
};

std::string media_body(std::string_view protocol, std::string_view extra, std::string_view media_extra = {})
{
    return fmt::format(
        R"({{"media":{{"id":"m1","page_url":"https://v.example/watch","master_url":"https://v.example/)"
        R"(master.m3u8","protocol":"{}","variants":[{{"url":"https://v.example/360.mp4","label":"360p"}},)"
        R"({{"url":"https://v.example/720.mp4","label":"720p"}},{{"url":"https://v.example/1080.mp4",)"
        R"("label":"1080p"}}]{}}}{}}})",
        protocol, media_extra, extra);
}

std::string media_payload(std::string_view filename,
                          std::string_view protocol,
                          std::string_view url,
                          std::string_view variant_index,
                          std::string_view page_title = "null")
{
    return fmt::format(R"(emit show-new-download-dialog {{"cookies":null,"filename":{},"media_master_url":)"
                       R"("https://v.example/master.m3u8","media_page_title":{},"media_protocol":"{}","referrer":null,)"
                       R"("url":"{}","variant_index":{}}})",
                       filename, page_title, protocol, url, variant_index);
}

TEST_F(BrowserDialogNet, HandOverRoutesEmitTheirPayloadThenRaiseTheWindowWithoutFocus)
{
    auto const cases = std::vector<DialogCase>{
        {"hls link with query", "/api/show-dialog", R"({"url":"https://cdn.example/live/Master.M3U8?token=a.mpd"})", Ok,
         shown_with(R"(emit show-new-download-dialog {"cookies":null,"filename":null,"media_master_url":)"
                    R"("https://cdn.example/live/Master.M3U8?token=a.mpd","media_protocol":"hls","referrer":null,)"
                    R"("url":"https://cdn.example/live/Master.M3U8?token=a.mpd"})")},
        {"dash segment inside the path", "/api/show-dialog",
         R"({"url":"https://cdn.example/a.mpd/seg","referrer":"https://p.example/","filename":"x","cookies":"k=v"})",
         Ok,
         shown_with(R"(emit show-new-download-dialog {"cookies":"k=v","filename":"x","media_master_url":)"
                    R"("https://cdn.example/a.mpd/seg","media_protocol":"dash","referrer":"https://p.example/",)"
                    R"("url":"https://cdn.example/a.mpd/seg"})")},
        {"zip named like a manifest", "/api/show-dialog", R"({"url":"https://cdn.example/file.mpd.zip?x=.m3u8"})", Ok,
         shown_with(R"(emit show-new-download-dialog {"cookies":null,"filename":null,"media_master_url":null,)"
                    R"("media_protocol":null,"referrer":null,"url":"https://cdn.example/file.mpd.zip?x=.m3u8"})")},
        {"empty batch",
         "/api/show-dialog/batch",
         R"({"urls":[]})",
         R"({"success":false,"error":"No URLs provided"})",
         {}},
        {"batch of one", "/api/show-dialog/batch",
         R"({"urls":["https://a.example/1"],"referrer":"https://r.example/"})", Ok,
         shown_with(R"(emit show-new-download-dialog {"referrer":"https://r.example/","url":"https://a.example/1"})")},
        {"batch of two equal links", "/api/show-dialog/batch",
         R"({"urls":["https://a.example/1","https://a.example/1"],"referrer":"https://r.example/"})", Ok,
         shown_with(R"(emit show-batch-download-dialog ["https://a.example/1","https://a.example/1"])")},
        {"direct media, variant in range", "/api/media/download", media_body("direct", R"(,"variant_index":1)"),
         MediaOk, shown_with(media_payload("null", "direct", "https://v.example/720.mp4", "1"))},
        {"direct media, variant out of range", "/api/media/download", media_body("direct", R"(,"variant_index":3)"),
         MediaOk, shown_with(media_payload("null", "direct", "https://v.example/master.m3u8", "3"))},
        {"hls ignores the variant", "/api/media/download", media_body("hls", R"(,"variant_index":0)"), MediaOk,
         shown_with(media_payload("null", "hls", "https://v.example/master.m3u8", "0"))},
        {"playlist name gives way to the title", "/api/media/download",
         media_body("hls", R"(,"output_filename":"Index")", R"(,"page_title":"  a/b:c?  ")"), MediaOk,
         shown_with(media_payload(R"("a_b_c_")", "hls", "https://v.example/master.m3u8", "null", R"("  a/b:c?  ")"))},
        {"manifest name without a title", "/api/media/download", media_body("dash", R"(,"output_filename":"clip.MPD")"),
         MediaOk, shown_with(media_payload("null", "dash", "https://v.example/master.m3u8", "null"))},
        {"empty name is kept", "/api/media/download",
         media_body("hls", R"(,"output_filename":"")", R"(,"filename":"f.mp4","page_title":"T")"), MediaOk,
         shown_with(media_payload(R"("")", "hls", "https://v.example/master.m3u8", "null", R"("T")"))},
        {"blank title", "/api/media/download", media_body("hls", "", R"(,"page_title":"   ")"), MediaOk,
         shown_with(media_payload(R"("video")", "hls", "https://v.example/master.m3u8", "null", R"("   ")"))},
    };
    for (auto const& c : cases) {
        host = std::make_shared<WindowHost>();
        port = start_server_on(0);
        auto const reply = post(c.route, c.body);
        EXPECT_EQ(reply.status, 200U) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
        EXPECT_EQ(host->log(), c.log) << c.name;
    }
}

TEST_F(BrowserDialogNet, LongTitlesBecomeVideoAndTitlesOf200BytesStay)
{
    auto const title_of = [this](std::size_t length) {
        auto const title = std::string(length, 't');
        host = std::make_shared<WindowHost>();
        port = start_server_on(0);
        post("/api/media/download", media_body("hls", "", fmt::format(R"(,"page_title":"{}")", title)));
        return host->log().at(0);
    };
    EXPECT_NE(title_of(200).find(fmt::format(R"("filename":"{}")", std::string(200, 't'))), std::string::npos);
    EXPECT_NE(title_of(201).find(R"("filename":"video")"), std::string::npos);
}

// Every link of a batch is held by the program and the page until the dialog closes: a local client must not
// be able to hand over more than the dialog can show.
TEST_F(BrowserDialogNet, BatchesOverTheDialogsLimitAreRefusedBeforeAnyEvent)
{
    auto const batch_of = [](std::size_t count) {
        auto urls = nlohmann::json::array();
        for (auto i = std::size_t{0}; i < count; ++i) {
            urls.push_back(fmt::format("https://a.example/{}", i));
        }
        return nlohmann::json{{"urls", urls}}.dump();
    };
    auto const refused = post("/api/show-dialog/batch", batch_of(10'001));
    EXPECT_EQ(refused.status, 413U);
    EXPECT_EQ(refused.body, "Too many links: a batch dialog takes at most 10000 links, the request has 10001");
    EXPECT_TRUE(host->log().empty());

    EXPECT_EQ(post("/api/show-dialog/batch", batch_of(10'000)).body, Ok);
    ASSERT_FALSE(host->log().empty());
    EXPECT_EQ(nlohmann::json::parse(host->log().front().substr(host->log().front().find('['))).size(), 10'000U);
}

TEST_F(BrowserDialogNet, FailedEmitLeavesTheWindowAloneAndSaysWhy)
{
    host->fail("emit", "the page is gone");
    EXPECT_EQ(post("/api/show-dialog", R"({"url":"https://a.example/f"})").body,
              R"({"success":false,"error":"Failed to open dialog: the page is gone"})");
    EXPECT_EQ(post("/api/show-dialog/batch", R"({"urls":["https://a.example/1","https://a.example/2"]})").body,
              R"({"success":false,"error":"Failed to open dialog: the page is gone"})");
    EXPECT_EQ(post("/api/media/download", media_body("hls", "")).body,
              R"({"success":false,"download_id":null,"error":"Failed to open download dialog: the page is gone"})");
    EXPECT_TRUE(host->log().empty());
}

TEST_F(BrowserDialogNet, WithoutAMainWindowTheDialogIsStillAskedFor)
{
    host->set_windows({"other"});
    EXPECT_EQ(post("/api/show-dialog", R"({"url":"https://a.example/f"})").body, Ok);
    EXPECT_EQ(host->log().size(), 1U);

    host->set_windows({"main"});
    host->fail("unminimize", "busy");
    EXPECT_EQ(post("/api/show-dialog", R"({"url":"https://a.example/f"})").body, Ok);
    EXPECT_EQ(host->log().back(), "attention main") << "a failed request does not stop the next one";
}

} // namespace
} // namespace corvantile::test
