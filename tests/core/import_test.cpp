/*
 * Feeds JSON documents to the core's import and checks what reaches the database, the queue files,
 * the settings and the event channel. The helpers build valid elements, which a test then spoils
 * by erasing or changing a key. Two kinds of failure are told apart: an element that cannot be
 * read is passed over and the import succeeds, while one that cannot be stored ends it, keeping
 * what was stored before.
 */
#include "core/core_parts.hpp"
#include "core/storage/database.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/queue_files.hpp"
#include "core/storage/settings_row.hpp"
#include "types/download_json.hpp"
#include "types/queue_json.hpp"
#include "types/settings_json.hpp"

#include "tests/core/core_fixture.hpp"
#include "tests/core/core_net_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <nlohmann/json.hpp>

namespace corvantile::test {

namespace {

using Json = nlohmann::json;
using types::DownloadStatus;

types::Download exported_download(std::string filename, DownloadStatus status = DownloadStatus::Completed)
{
    // The URL has to be built first, since the next line moves filename away.
    auto download = types::new_download("https://example.com/" + filename, "/home/ana/Downloads", types::Uuid{});
    download.filename = std::move(filename);
    download.status = status;
    return download;
}

Json element(types::Download const& download)
{
    return types::download_to_value(download).value();
}

types::Queue exported_queue(std::string name)
{
    auto queue = types::default_queue(types::utc_now());
    queue.id = types::new_uuid_v4();
    queue.name = std::move(name);
    return queue;
}

class ImportData : public CoreFixture
{
protected:
    // A fatal failure here keeps the test body from running, so the bodies use core_ and receiver_
    // without checking that they are filled.
    void SetUp() override
    {
        auto started = init();
        ASSERT_TRUE(started) << types::to_string(started.error());
        core_.emplace(std::move(*started));
        // Subscribed before a test body imports anything, so an event sent by the import would be
        // waiting when try_recv looks for it.
        receiver_.emplace(core::CoreParts::of(*core_).event_tx.subscribe());
    }

    types::Result<void> import(std::string const& document) { return run(core_->import_data(document)); }

    std::vector<types::Download> downloads() { return run(core_->get_downloads()).value(); }

    // Reads the files themselves and not the queue manager, whose live queues stay as they are
    // until the next start.
    std::vector<types::Queue> queue_files()
    {
        return run(storage::load_queue_files(*core::CoreParts::of(*core_).queue_files)).value();
    }

    void execute(std::string sql)
    {
        run(core::CoreParts::of(*core_).persistence.run([sql](storage::Connection& connection) {
            return connection.execute_batch(sql);
        })).value();
    }

    // Nothing stored, nothing changed, nothing announced.
    void expect_untouched()
    {
        EXPECT_TRUE(downloads().empty());
        EXPECT_TRUE(queue_files().empty());
        EXPECT_EQ(run(core_->get_settings()), types::default_settings());
        EXPECT_FALSE(receiver_->try_recv());
    }

    std::optional<core::Core> core_;
    std::optional<runtime::BroadcastReceiver<types::CoreEvent>> receiver_;
};

TEST_F(ImportData, TextThatIsNotOneJsonValueIsASerializationError)
{
    for (auto const* text : {"", "{", "{} {}", "[1,]", "nul"}) {
        SCOPED_TRACE(text);
        auto const imported = import(text);
        ASSERT_FALSE(imported);
        EXPECT_TRUE(imported.error().is<types::CoreError::Serialization>()) << types::to_string(imported.error());
    }
    EXPECT_EQ(types::to_string(import("{} x").error()),
              "Serialization error: syntax error while parsing value - invalid literal; last read: '{} x'; expected "
              "end of input at line 1 column 4");
    // Refused before it is parsed: a parser's value for each bracket would cost many times the text's size.
    EXPECT_EQ(types::to_string(import(std::string(5 << 20, '[')).error()),
              "Serialization error: arrays and objects nest deeper than 64");
    // The depth is the number of opening brackets: nested(2) gives [[]]. 65 is one too many and 64
    // the deepest accepted, though an array at the top holds nothing to import.
    auto const nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(types::to_string(import(nested(65)).error()),
              "Serialization error: arrays and objects nest deeper than 64");
    EXPECT_TRUE(import(nested(64)));
    expect_untouched();
}

TEST_F(ImportData, DocumentsWithNothingReadableSucceedAndChangeNothing)
{
    // Settings are taken whole or not at all: with theme missing, the 99 must not reach the
    // settings in force, where expect_untouched would find it.
    auto const settings_without_theme = [] {
        auto settings = types::settings_to_value(types::default_settings()).value();
        settings["max_retries"] = 99;
        settings.erase("theme");
        return settings;
    }();
    // All are valid JSON, so none is an error. A top level that is no object, a section of the
    // wrong type and elements of the wrong shape are passed over alike. In the fifth, downloads is
    // an object and not an array, so even its readable record is ignored.
    auto const documents = std::vector<Json>{
        Json::object(),
        Json::array({Json::object()}),
        42,
        {{"version", 2}},
        {{"downloads", {{"a", element(exported_download("a.zip"))}}}, {"queues", "none"}},
        {{"downloads", {Json::object(), 1, "text"}}, {"queues", {{{"id", "not an id"}}}}},
        {{"settings", settings_without_theme}},
    };
    for (auto const& document : documents) {
        SCOPED_TRACE(document.dump());
        EXPECT_TRUE(import(document.dump()));
    }
    expect_untouched();
}

TEST_F(ImportData, ReadableElementsAreStoredInOrderAndTheRestPassedOver)
{
    // Both records share one id, so the later replaces the earlier: second.zip is expected below
    // and first.zip is not.
    auto first = exported_download("first.zip");
    auto later_copy = first;
    later_copy.filename = "second.zip";
    // A missing retry_count reads as 0, but a missing created_at costs the whole element. So
    // plain.zip is stored and lost.zip is not.
    auto no_retry_count = element(exported_download("plain.zip"));
    no_retry_count.erase("retry_count");
    auto no_created_at = element(exported_download("lost.zip"));
    no_created_at.erase("created_at");
    auto const repeated_key = exported_download("first-value.bin");
    auto const queue = exported_queue("Night");
    // Keeps the default queue's id under another name, which tells the queue file, where the new
    // name arrives, from the live queue, still called Default.
    auto const default_copy = [] {
        auto copy = types::default_queue(types::utc_now());
        copy.name = "Renamed default";
        return copy;
    }();
    auto const document = Json{
        {"version", 2},
        {"downloads", {element(first), no_created_at, no_retry_count, element(later_copy)}},
        {"queues",
         {types::queue_to_value(queue),
          {{"id", types::uuid_to_string(types::new_uuid_v4())}},
          types::queue_to_value(default_copy)}},
    };
    // A key given twice inside an element takes its last value.
    auto text = document.dump();
    // A Json object cannot hold a key twice, so the second filename is added to the text: the
    // closing brace is cut off, then the key and a new brace follow.
    auto const repeated = element(repeated_key).dump();
    auto const repeated_text = repeated.substr(0, repeated.size() - 1) + R"(,"filename":"last-value.bin"})";
    // 13 is the length of the searched text, from its first quote to the bracket, so the element
    // becomes the array's first. The search relies on dump() writing no spaces when given no
    // indent.
    text.replace(text.find("\"downloads\":[") + 13, 0, repeated_text + ",");

    ASSERT_TRUE(import(text));

    auto names = std::vector<std::string>{};
    for (auto const& download : downloads()) {
        names.push_back(download.filename);
        if (download.filename == "plain.zip") {
            EXPECT_EQ(download.retry_count, 0U);
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"last-value.bin", "plain.zip", "second.zip"}));
    auto files = queue_files();
    std::sort(files.begin(), files.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
    EXPECT_EQ(files, (std::vector{queue, default_copy}));
    EXPECT_EQ(run(core::CoreParts::of(*core_).queue_manager->get_queue(types::Uuid{})).value().name, "Default")
        << "live queues change at start-up";
    EXPECT_FALSE(receiver_->try_recv());
}

TEST_F(ImportData, ReadableSettingsBecomeTheSettingsInForce)
{
    auto settings = types::default_settings();
    settings.max_retries = 9;
    settings.temp_storage = types::TempStorageSettings{"custom", "/mnt/scratch"};
    auto const document = Json{{"settings", types::settings_to_value(settings).value()}};

    ASSERT_TRUE(import(document.dump()));

    // The same choice is checked in three places that could drift apart: the core's answer, the
    // row in the database and the temporary storage the download manager works with.
    EXPECT_EQ(run(core_->get_settings()), settings);
    EXPECT_EQ(run(storage::load_settings(core::CoreParts::of(*core_).persistence)).value(), settings);
    EXPECT_EQ(run(core::CoreParts::of(*core_).manager->temp_storage()), settings.temp_storage);
}

TEST_F(ImportData, RecordsThatCouldMisleadAResumeAreSkippedAndDownloadingOnesStoredPaused)
{
    auto elements = Json::array();
    // Refused are path separators, dot names, the empty name, control characters (a tab, and
    // U+0085 as C2 85) and characters such as ? and |. The last name is two dots behind a U+202E:
    // once that character is dropped, as it is from the invoice name below, just the dots remain.
    for (auto const* name : {"../escape.zip", "dir/a.zip", "dir\\a.zip", "", ".", "..", "tab\there.zip", "what?.zip",
                             "c1\xC2\x85.zip", "pipe|.zip", "\xE2\x80\xAE.."}) {
        elements.push_back(element(exported_download(name)));
    }
    auto relative = exported_download("relative.zip");
    relative.destination = "Downloads";
    elements.push_back(element(relative));
    // No transfer in this core stands behind an imported Downloading status, so it becomes Paused,
    // while Queued is kept.
    auto const running_elsewhere = exported_download("running.zip", DownloadStatus::Downloading);
    auto const waiting = exported_download("waiting.zip", DownloadStatus::Queued);
    auto const odd_but_plain = exported_download(" dotted. name .zip");
    // U+202E would show "invoice\u202Efdp.exe" as "invoiceexe.pdf".
    auto const reordered = exported_download("invoice\xE2\x80\xAE"
                                             "fdp.exe");
    elements.push_back(element(running_elsewhere));
    // The literal of this name is written in two pieces because an f directly after \xAE would be
    // read as another hex digit.
    elements.push_back(element(reordered));
    elements.push_back(element(waiting));
    elements.push_back(element(odd_but_plain));

    ASSERT_TRUE(import(Json{{"downloads", elements}}.dump()));

    auto stored = std::map<std::string, DownloadStatus>{};
    for (auto const& download : downloads()) {
        stored.emplace(download.filename, download.status);
    }
    EXPECT_EQ(stored, (std::map<std::string, DownloadStatus>{{"running.zip", DownloadStatus::Paused},
                                                             {"waiting.zip", DownloadStatus::Queued},
                                                             {" dotted. name .zip", DownloadStatus::Completed},
                                                             {"invoicefdp.exe", DownloadStatus::Completed}}));
}

TEST_F(ImportData, TheFirstRecordThatCannotBeStoredEndsTheImport)
{
    execute("CREATE TRIGGER refuse BEFORE INSERT ON downloads WHEN NEW.filename = 'refused.zip' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    auto settings = types::default_settings();
    settings.max_retries = 9;
    auto const document = Json{{"downloads",
                                {element(exported_download("before.zip")), element(exported_download("refused.zip")),
                                 element(exported_download("after.zip"))}},
                               {"queues", {types::queue_to_value(exported_queue("Night"))}},
                               {"settings", types::settings_to_value(settings).value()}};

    auto const imported = import(document.dump());

    ASSERT_FALSE(imported);
    EXPECT_TRUE(imported.error().is<types::CoreError::Database>()) << types::to_string(imported.error());
    // Records are stored one after another and not rolled back: before.zip stays, while after.zip,
    // the queues and the settings are not reached.
    ASSERT_EQ(downloads().size(), 1U);
    EXPECT_EQ(downloads().front().filename, "before.zip");
    EXPECT_TRUE(queue_files().empty());
    EXPECT_EQ(run(core_->get_settings()), types::default_settings());

    // A queue file that cannot be written ends it likewise, before the settings.
    execute("DROP TRIGGER refuse;");
    std::filesystem::remove_all(data_dir / "queues");
    auto const without_queues = import(document.dump());
    ASSERT_FALSE(without_queues);
    EXPECT_TRUE(without_queues.error().is<types::CoreError::Io>()) << types::to_string(without_queues.error());
    // Three and not four: the document is the same, so before.zip arrives under the id it already
    // has and replaces itself.
    EXPECT_EQ(downloads().size(), 3U);
    EXPECT_EQ(run(core_->get_settings()), types::default_settings());
}

class ImportNet : public CoreNetFixture
{};

TEST_F(ImportNet, ARecordOfADownloadRunningNowIsSkippedWithALogLine)
{
    server_.serve("/slow.bin", std::move(Resource::bytes(random_bytes(FileBytes, 3)).slow(SlowBytesPerSec)));
    auto const running = add_download("/slow.bin");
    resume(running.id);
    // An import made before this state is reached could find nothing running and store the copy.
    ASSERT_TRUE(wait_for_status(running.id, DownloadStatus::Downloading));
    // The copy keeps the id but gets another name, so a record written over the running one would
    // show in the filename below.
    auto copy = running;
    copy.filename = "renamed.bin";
    copy.status = DownloadStatus::Completed;

    ASSERT_TRUE(run(core().import_data(Json{{"downloads", {element(copy)}}}.dump())));

    EXPECT_EQ(stored(running.id).filename, "slow.bin");
    EXPECT_EQ(lines_containing("Import skipped download " + types::uuid_to_string(running.id)), 1U);
}

} // namespace

} // namespace corvantile::test
