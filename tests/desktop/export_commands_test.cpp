/*
 * Checks the export and import commands and the text they exchange. One test builds a document
 * directly from sample records and compares it byte for byte with a golden text. The fixture tests
 * put a download and settings into a core, go through the command call, and read the core back
 * afterwards. The import tests feed in an export, an altered export or unsuitable text, and
 * compare exports taken before and after to see what changed. The sample download and the proxy
 * settings serve both halves, so changing a sample value means changing the golden text too.
 */
#include "core/export_document.hpp"
#include "core/storage/download_rows.hpp"
#include "tests/desktop/core_commands_fixture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace corvantile::test {
namespace {

types::Uuid id(std::string_view text)
{
    return types::parse_uuid(text).value();
}

types::UtcTime at(std::string_view text)
{
    return types::parse_utc_time(text).value();
}

// A half-done download with its cookies set: without a value there, a null in the export would
// prove nothing.
types::Download small_download()
{
    auto download = types::Download{};
    download.id = id("7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45");
    // The same non-ASCII letter stands in the URL and the file name, so an escape sequence written
    // for either breaks the golden comparison.
    download.url = "https://files.example.com/Über.iso";
    download.filename = "Über.iso";
    download.destination = "/home/ana/Downloads";
    download.status = types::DownloadStatus::Paused;
    download.size = 8;
    download.downloaded = 3;
    download.created_at = at("2024-05-01T09:30:00Z");
    download.cookies = "session=s3cret";
    // The end of a segment is inclusive: a size of 8 gives one segment from 0 to 7, and its 3
    // bytes equal the download's own count.
    download.segments = {types::Segment{0, 0, 7, 3, false}};
    return download;
}

types::Settings settings_with_proxy_password()
{
    // The golden text shows a longer default_download_path than the one passed here, because
    // default_settings appends a folder of the program's own.
    auto settings = types::default_settings("/home/ana/Downloads");
    settings.proxy.mode = "manual";
    settings.proxy.http_proxy = "http://proxy.example:3128";
    settings.proxy.username = "ana";
    settings.proxy.password = "proxy-secret";
    return settings;
}

// Keys in byte order at every level, two-space indent, UTF-8 as it is, no final line break, and neither the
// download's cookies nor the proxy password.
auto constexpr GoldenExport = R"({
  "downloads": [
    {
      "category_id": null,
      "color": null,
      "completed_at": null,
      "cookies": null,
      "created_at": "2024-05-01T09:30:00Z",
      "destination": "/home/ana/Downloads",
      "downloaded": 3,
      "error": null,
      "filename": "Über.iso",
      "final_url": null,
      "id": "7d2b5c1e-4a8f-4e2b-9c3d-1f0a6b8e2d45",
      "queue_id": "00000000-0000-0000-0000-000000000000",
      "retry_count": 0,
      "segments": [
        {
          "complete": false,
          "downloaded": 3,
          "end": 7,
          "index": 0,
          "start": 0
        }
      ],
      "size": 8,
      "speed_limit": null,
      "status": "paused",
      "url": "https://files.example.com/Über.iso"
    }
  ],
  "queues": [
    {
      "color": "#49ab84",
      "created_at": "2024-05-01T09:00:00Z",
      "icon": null,
      "id": "00000000-0000-0000-0000-000000000000",
      "max_concurrent": 4,
      "name": "Default",
      "post_action": "none",
      "schedule": null,
      "segment_count": null,
      "speed_limit": null
    }
  ],
  "settings": {
    "browser_integration_port": 7899,
    "default_download_path": "/home/ana/Downloads/Corvantile Downloader",
    "default_segments": 4,
    "dev_mode": false,
    "font": null,
    "global_speed_limit": null,
    "language": "",
    "max_concurrent_downloads": 4,
    "max_retries": 5,
    "minimize_to_tray": true,
    "proxy": {
      "http_proxy": "http://proxy.example:3128",
      "https_proxy": null,
      "mode": "manual",
      "no_proxy": null,
      "password": null,
      "username": "ana"
    },
    "remember_last_path": true,
    "retry_delay_seconds": 30,
    "start_on_boot": false,
    "temp_storage": {
      "custom_path": null,
      "mode": "auto"
    },
    "theme": "system"
  },
  "version": 2
})";

TEST(ExportDocument, GoldenTextOfASmallProfile)
{
    // The creation time of the queue is passed in, which keeps the clock out of the text.
    auto const text = core::export_document({small_download()}, {types::default_queue(at("2024-05-01T09:00:00Z"))},
                                            settings_with_proxy_password());
    // Stops the test before the result is dereferenced when there is no text.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, GoldenExport);
}

using ExportCommand = CoreCommandsFixture;
using ExportWithoutCore = DesktopCommandsFixture;

TEST_F(ExportCommand, TheAnswerLeavesSecretsOutWhileTheProfileKeepsThem)
{
    ASSERT_TRUE(run(storage::save_download(persistence(), small_download())));
    ASSERT_TRUE(run(core().update_settings(settings_with_proxy_password())));

    auto const reply = call("export_data", nlohmann::json::object());
    ASSERT_TRUE(reply.ok) << reply.text;
    // The reply is JSON whose value is a string, and that string holds the document. It is parsed
    // once here to undo the escaping and once more below to reach the fields.
    auto const text = nlohmann::json::parse(reply.text).get<std::string>();
    // rfind limited to position 0 can match only at the start, so 0 means the text has this
    // prefix.
    EXPECT_EQ(text.rfind("{\n  \"downloads\": [\n", 0), 0U) << text;
    // A final line break would be the last character instead of the brace.
    EXPECT_EQ(text.back(), '}');
    auto const document = nlohmann::json::parse(text);
    EXPECT_TRUE(document["downloads"][0]["cookies"].is_null());
    EXPECT_TRUE(document["settings"]["proxy"]["password"].is_null());
    // The test saves no queue, so the one counted here comes with the core.
    EXPECT_EQ(document["queues"].size(), 1U);
    EXPECT_EQ(document["version"], 2);

    EXPECT_EQ(run(core().get_settings()).proxy.password, "proxy-secret");
    EXPECT_EQ(run(storage::get_download(persistence(), small_download().id)).value().value().cookies, "session=s3cret");
}

class ImportCommand : public CoreCommandsFixture
{
protected:
    // Uses EXPECT because a fatal gtest assertion needs a function returning void. A failed reply
    // is therefore recorded and its text is still parsed.
    std::string exported()
    {
        auto const reply = call("export_data", nlohmann::json::object());
        EXPECT_TRUE(reply.ok) << reply.text;
        return nlohmann::json::parse(reply.text).get<std::string>();
    }

    // The document travels as a string inside the arguments, which lets a test pass text that is
    // not valid JSON.
    desktop::host::CommandReply import(std::string const& text) { return call("import_data", {{"data", text}}); }

    // The document with its queues in id order: the registry's order is not defined.
    static nlohmann::json comparable(std::string const& text)
    {
        auto document = nlohmann::json::parse(text);
        auto& queues = document["queues"];
        // JSON arrays compare position by position, so the same queues in another order would
        // count as a difference.
        std::sort(queues.begin(), queues.end(),
                  [](auto const& left, auto const& right) { return left["id"] < right["id"]; });
        return document;
    }
};

// The export carries null for the cookies and the password, and importing it must not clear the
// stored values. Comparing exports cannot show that, as both would hold null, so the secrets are
// read from the settings and the storage.
TEST_F(ImportCommand, ImportingTheOwnExportChangesNothingAndLosesNoSecret)
{
    ASSERT_TRUE(run(storage::save_download(persistence(), small_download())));
    ASSERT_TRUE(run(core().update_settings(settings_with_proxy_password())));
    auto const before = exported();

    EXPECT_EQ(import(before), null_reply());

    EXPECT_EQ(comparable(exported()), comparable(before));
    EXPECT_EQ(run(core().get_settings()).proxy.password, "proxy-secret");
    EXPECT_EQ(run(storage::get_download(persistence(), small_download().id)).value().value().cookies, "session=s3cret");
}

// The password belongs to the proxy it was stored for. Once the document names another host,
// keeping it would send it to a server it was not meant for, so it reads back as absent.
TEST_F(ImportCommand, ADocumentNamingAnotherProxyDoesNotGetTheStoredPassword)
{
    ASSERT_TRUE(run(core().update_settings(settings_with_proxy_password())));
    auto document = nlohmann::json::parse(exported());
    document["settings"]["proxy"]["http_proxy"] = "http://attacker.example:3128";

    EXPECT_EQ(import(document.dump()), null_reply());

    auto const settings = run(core().get_settings());
    EXPECT_EQ(settings.proxy.http_proxy, "http://attacker.example:3128");
    EXPECT_EQ(settings.proxy.password, std::nullopt);
}

// Valid JSON of an unsuitable shape is answered with null and changes nothing, while text that
// does not parse is refused with the position of the error.
TEST_F(ImportCommand, TextsThatAreNotAnExportAreRefusedOrIgnored)
{
    auto const before = exported();
    for (auto const* ignored : {"[]", "42", "{}", R"({"downloads": 3, "version": 1})"}) {
        SCOPED_TRACE(ignored);
        EXPECT_EQ(import(ignored), null_reply());
        EXPECT_EQ(exported(), before);
    }
    struct Case
    {
        char const* text;
        char const* ending;
    };
    Case const refused[] = {{"", " at line 1 column 1"}, {"{\n  \"downloads\": [\n", " at line 3 column 1"}};
    for (auto const& c : refused) {
        SCOPED_TRACE(c.text);
        auto const reply = import(c.text);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.text.rfind("Serialization error: ", 0), 0U) << reply.text;
        EXPECT_TRUE(reply.text.ends_with(c.ending)) << reply.text;
    }
    // A number in place of the string is refused as a bad argument, with a different message from
    // that of a document that does not parse.
    EXPECT_EQ(call("import_data", {{"data", 5}}).text.rfind("invalid args `data` for command `import_data`: ", 0), 0U);
    EXPECT_EQ(exported(), before);
}

TEST_F(ExportWithoutCore, AnswersCoreNotInitialized)
{
    EXPECT_EQ(call("export_data", nlohmann::json::object()), desktop::host::failure_reply("Core not initialized"));
}

} // namespace
} // namespace corvantile::test
