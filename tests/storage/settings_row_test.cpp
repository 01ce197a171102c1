/*
 * Tests how the settings record is written to and read from its single database row. Most tests
 * save through the storage functions, look at or damage the row with plain SQL, and load it again.
 * That shows both the stored form and what the reader makes of values it did not write itself. The
 * last test replaces the database file to start from a table with fewer columns.
 */
#include "core/storage/persistence.hpp"
#include "core/storage/settings_row.hpp"
#include "types/settings.hpp"

#include "tests/storage/database_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using types::Settings;

class SettingsRow : public DatabaseTest
{
protected:
    void SetUp() override { persistence_.emplace(open_database()); }

    [[nodiscard]] storage::Persistence const& db() const { return *persistence_; }
    [[nodiscard]] Settings load() { return run(storage::load_settings(db())).value(); }
    void save(Settings const& settings) { run(storage::save_settings(db(), settings)).value(); }

    // Optional so that a test can close the database, swap the file underneath and open it again.
    std::optional<storage::Persistence> persistence_;
};

// Gives the fields values that stand apart from the defaults, so one that saving or loading
// forgets shows up in a comparison. Several sit near the end of their range: the port is the
// largest 16-bit number, and the retry delay does not fit a signed 32-bit one.
Settings every_field_changed()
{
    auto settings = types::default_settings(std::filesystem::path{"/home/ada/Téléchargements"});
    settings.max_concurrent_downloads = 7;
    settings.default_segments = 16;
    // This is 2^64 - 2, too large for SQLite's signed 64-bit integers, so it is stored as -2 and
    // must be turned back on reading.
    settings.global_speed_limit = std::numeric_limits<std::uint64_t>::max() - 1;
    settings.theme = types::Theme::Dark;
    settings.dev_mode = true;
    settings.minimize_to_tray = false;
    settings.start_on_boot = true;
    settings.browser_integration_port = 65535;
    settings.remember_last_path = false;
    settings.max_retries = 0;
    settings.retry_delay_seconds = 4'000'000'000U;
    settings.proxy = types::ProxySettings{"manual", "http://proxy:3128", std::nullopt, "localhost,.corp", "ada", "pw"};
    settings.temp_storage = types::TempStorageSettings{"custom", std::filesystem::path{"/mnt/scratch"}};
    settings.language = "ar";
    settings.font = "inter";
    return settings;
}

TEST_F(SettingsRow, TheFirstStartSavesAndReturnsTheDefaults)
{
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};

    EXPECT_EQ(load(), types::default_settings());

    // In SQL, joining with NULL gives NULL for the whole text, so the font needs ifnull. The two
    // bars after the id show that the language is stored as an empty string.
    EXPECT_EQ(query_value("SELECT id || '|' || language || '|' || proxy_settings || '|' || temp_storage || '|' || "
                          "ifnull(font, 'NULL') || '|' || theme FROM settings"),
              R"(1||{"mode":"","http_proxy":null,"https_proxy":null,"no_proxy":null,"username":null,"password":null})"
              R"(|{"mode":"auto","custom_path":null}|NULL|system)");
    EXPECT_EQ(capture.lines_without_time(),
              std::vector<std::string>{
                  " INFO corvantile_core::engine::persistence: Settings saved to database: default_segments=4\n"});
    // The second start reads the row and writes nothing.
    EXPECT_EQ(load(), types::default_settings());
    // The capture keeps its earlier lines, so another save would make this two.
    EXPECT_EQ(capture.lines_without_time().size(), 1U);
}

TEST_F(SettingsRow, EveryFieldRoundTripsAndSavingAgainKeepsOneRow)
{
    save(types::default_settings());
    save(every_field_changed());

    EXPECT_EQ(load(), every_field_changed());
    // The second save must update the row and not add one. The speed limit shows as the signed
    // form of 2^64 - 2.
    EXPECT_EQ(query_value("SELECT count(*) || '|' || global_speed_limit FROM settings"), "1|-2");
}

// Columns declared TEXT turn numbers into text, so a value that cannot be read as text is a BLOB here.
struct LenientCase
{
    // The SQL text put after SET; it damages or changes a single column.
    char const* assignment;
    std::function<void(Settings&)> expected_change; // applied to the saved record
};

TEST_F(SettingsRow, ReadingReplacesWhatDoesNotReadWithDefaults)
{
    auto const saved = every_field_changed();
    // Enums and JSON columns fall back to defaults, but numbers are cut to the width of their
    // field: 65537 is 65536 + 1 and becomes port 1, and -1 becomes 4294967295 retries. For the
    // proxy, an empty object differs from an unreadable one: '{}' reads as mode "system", while
    // NULL, bad JSON or a repeated key gives the default record. An empty language is a valid text
    // and stays.
    auto const cases = std::vector<LenientCase>{
        {"theme = 'Dark'", [](Settings& s) { s.theme = types::Theme::System; }},
        {"theme = ''", [](Settings& s) { s.theme = types::Theme::System; }},
        {"theme = 'light'", [](Settings& s) { s.theme = types::Theme::Light; }},
        {"proxy_settings = '{}'", [](Settings& s) { s.proxy = types::ProxySettings{"system"}; }},
        {"proxy_settings = NULL", [](Settings& s) { s.proxy = types::ProxySettings{}; }},
        {"proxy_settings = 'not json'", [](Settings& s) { s.proxy = types::ProxySettings{}; }},
        {R"(proxy_settings = '{"mode":"none","mode":"manual"}')",
         [](Settings& s) { s.proxy = types::ProxySettings{}; }},
        {"temp_storage = ''", [](Settings& s) { s.temp_storage = types::default_temp_storage(); }},
        {"temp_storage = X'7b7d'", [](Settings& s) { s.temp_storage = types::default_temp_storage(); }},
        {R"(temp_storage = '{"custom_path":"/x"}')",
         [](Settings& s) {
             // A missing key takes its own default, here the mode "auto", while the path beside it
             // is kept.
             s.temp_storage = types::TempStorageSettings{"auto", std::filesystem::path{"/x"}};
         }},
        {"language = X'6172'", [](Settings& s) { s.language = "en"; }},
        {"language = ''", [](Settings& s) { s.language = ""; }},
        {"font = NULL", [](Settings& s) { s.font.reset(); }},
        {"font = X'696e746572'", [](Settings& s) { s.font.reset(); }},
        {"browser_integration_port = 65537", [](Settings& s) { s.browser_integration_port = 1; }},
        {"max_retries = -1", [](Settings& s) { s.max_retries = 4'294'967'295U; }},
        {"dev_mode = 7", [](Settings& s) { s.dev_mode = true; }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Writes the complete row again before each case, so damage from the previous one does not
        // carry over.
        save(saved);
        execute(std::string{"UPDATE settings SET "} + c.assignment);
        // Starting from the saved record also proves that one bad column leaves the other fields
        // untouched.
        auto expected = saved;
        c.expected_change(expected);
        EXPECT_EQ(load(), expected);
    }
}

TEST_F(SettingsRow, ARecordThatCannotBeWrittenAsJsonStoresAnEmptyObjectForIt)
{
    auto settings = every_field_changed();
    // The byte 0xff never occurs in UTF-8, which JSON text requires, though a Linux path may
    // contain it.
    settings.temp_storage.custom_path = std::filesystem::path{"/mnt/scr\xff"};
    // The save as a whole still succeeds; only this record is lost, and the other fields are
    // stored as usual.
    save(settings);

    EXPECT_EQ(query_value("SELECT temp_storage FROM settings"), "{}");
    auto expected = settings;
    expected.temp_storage = types::default_temp_storage();
    EXPECT_EQ(load(), expected);
}

TEST_F(SettingsRow, ARowWrittenBeforeTheLaterColumnsReadsWithTheirDefaults)
{
    // The order matters. The connection is closed before its file is removed, since an open one
    // would keep using the deleted file, and the old table must exist before the database is
    // opened again.
    persistence_.reset();
    std::filesystem::remove(database_file());
    // This table has no columns for language, proxy, temp storage and font, so opening or loading
    // has to supply them.
    execute("CREATE TABLE settings (id INTEGER PRIMARY KEY CHECK (id = 1), default_download_path TEXT NOT NULL, "
            "max_concurrent_downloads INTEGER NOT NULL DEFAULT 4, default_segments INTEGER NOT NULL DEFAULT 4, "
            "global_speed_limit INTEGER, theme TEXT NOT NULL DEFAULT 'system', dev_mode INTEGER NOT NULL DEFAULT 0, "
            "minimize_to_tray INTEGER NOT NULL DEFAULT 1, start_on_boot INTEGER NOT NULL DEFAULT 0, "
            "browser_integration_port INTEGER NOT NULL DEFAULT 7899, remember_last_path INTEGER NOT NULL DEFAULT 1, "
            "max_retries INTEGER NOT NULL DEFAULT 5, retry_delay_seconds INTEGER NOT NULL DEFAULT 30);"
            "INSERT INTO settings (id, default_download_path, default_segments, theme, global_speed_limit) "
            "VALUES (1, '/srv/downloads', 8, 'light', 1048576);");
    persistence_.emplace(open_database());

    auto expected = types::default_settings(std::nullopt);
    expected.default_download_path = "/srv/downloads";
    expected.default_segments = 8;
    expected.theme = types::Theme::Light;
    expected.global_speed_limit = 1'048'576;
    // An existing row without a language reads as "en", whereas a first start stores an empty
    // language.
    expected.language = "en";
    EXPECT_EQ(load(), expected);
}

} // namespace
} // namespace corvantile::test
