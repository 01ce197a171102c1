/*
 * Opens databases in a temporary folder and checks the SQLite schema, the connection settings and
 * the rows that result. DatabaseSchema reads the schema back as lists of text rows, and
 * expect_current_tables() holds a newly created file and an upgraded one to the same lists, column
 * order included. Reopening is checked by comparing the schema and rows from before and after. The
 * last two tests make start-up fail, once on the folder and once on the content of the file.
 */
#include "core/storage/download_rows.hpp"
#include "core/storage/migrations.hpp"
#include "core/storage/persistence.hpp"
#include "core/storage/settings_row.hpp"
#include "types/core_error.hpp"

#include "tests/storage/database_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using Columns = std::vector<std::string>;

// The tables as the first released version created them: no `cookies` on downloads, thirteen settings columns and
// no site_credentials table.
auto constexpr OldestSchema = R"(
CREATE TABLE IF NOT EXISTS downloads (
    id TEXT PRIMARY KEY,
    url TEXT NOT NULL,
    final_url TEXT,
    filename TEXT NOT NULL,
    destination TEXT NOT NULL,
    size INTEGER,
    downloaded INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL,
    queue_id TEXT NOT NULL,
    category_id TEXT,
    color TEXT,
    error TEXT,
    speed_limit INTEGER,
    created_at TEXT NOT NULL,
    completed_at TEXT,
    retry_count INTEGER NOT NULL DEFAULT 0,
    etag TEXT,
    last_modified TEXT,
    supports_range INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS segments (
    download_id TEXT NOT NULL,
    segment_index INTEGER NOT NULL,
    start_byte INTEGER NOT NULL,
    end_byte INTEGER NOT NULL,
    downloaded_bytes INTEGER NOT NULL DEFAULT 0,
    complete INTEGER NOT NULL DEFAULT 0,
    temp_file_path TEXT,
    PRIMARY KEY (download_id, segment_index),
    FOREIGN KEY (download_id) REFERENCES downloads(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    default_download_path TEXT NOT NULL,
    max_concurrent_downloads INTEGER NOT NULL DEFAULT 4,
    default_segments INTEGER NOT NULL DEFAULT 4,
    global_speed_limit INTEGER,
    theme TEXT NOT NULL DEFAULT 'system',
    dev_mode INTEGER NOT NULL DEFAULT 0,
    minimize_to_tray INTEGER NOT NULL DEFAULT 1,
    start_on_boot INTEGER NOT NULL DEFAULT 0,
    browser_integration_port INTEGER NOT NULL DEFAULT 7899,
    remember_last_path INTEGER NOT NULL DEFAULT 1,
    max_retries INTEGER NOT NULL DEFAULT 5,
    retry_delay_seconds INTEGER NOT NULL DEFAULT 30
);
CREATE INDEX IF NOT EXISTS idx_downloads_status ON downloads(status);
CREATE INDEX IF NOT EXISTS idx_downloads_queue ON downloads(queue_id);
CREATE INDEX IF NOT EXISTS idx_segments_download ON segments(download_id);
)";

// Each entry is name|type|notnull|default|pk, as columns_of() returns it:
// "downloaded|INTEGER|1|0|0" is NOT NULL, defaults to 0 and is not part of the key. "NULL" stands
// for no default. SQLite does not imply NOT NULL for a TEXT primary key, hence the 0 for `id`. The
// order counts: `cookies` is last because SQLite appends added columns, and a new file must match
// an upgraded one.
Columns const DownloadsColumns = {
    "id|TEXT|0|NULL|1",
    "url|TEXT|1|NULL|0",
    "final_url|TEXT|0|NULL|0",
    "filename|TEXT|1|NULL|0",
    "destination|TEXT|1|NULL|0",
    "size|INTEGER|0|NULL|0",
    "downloaded|INTEGER|1|0|0",
    "status|TEXT|1|NULL|0",
    "queue_id|TEXT|1|NULL|0",
    "category_id|TEXT|0|NULL|0",
    "color|TEXT|0|NULL|0",
    "error|TEXT|0|NULL|0",
    "speed_limit|INTEGER|0|NULL|0",
    "created_at|TEXT|1|NULL|0",
    "completed_at|TEXT|0|NULL|0",
    "retry_count|INTEGER|1|0|0",
    "etag|TEXT|0|NULL|0",
    "last_modified|TEXT|0|NULL|0",
    "supports_range|INTEGER|1|0|0",
    "cookies|TEXT|0|NULL|0",
};

// The last number is the column's place in the primary key, so 1 and 2 here mean the pair
// (download_id, segment_index).
Columns const SegmentsColumns = {
    "download_id|TEXT|1|NULL|1",    "segment_index|INTEGER|1|NULL|2", "start_byte|INTEGER|1|NULL|0",
    "end_byte|INTEGER|1|NULL|0",    "downloaded_bytes|INTEGER|1|0|0", "complete|INTEGER|1|0|0",
    "temp_file_path|TEXT|0|NULL|0",
};

// The first thirteen columns are those of OldestSchema and the last four came later. Defaults
// appear as SQL text, so 'system' keeps its quotes. `language` is NOT NULL, and SQLite adds such a
// column to an existing table only with a default that is not null.
Columns const SettingsColumns = {
    "id|INTEGER|0|NULL|1",
    "default_download_path|TEXT|1|NULL|0",
    "max_concurrent_downloads|INTEGER|1|4|0",
    "default_segments|INTEGER|1|4|0",
    "global_speed_limit|INTEGER|0|NULL|0",
    "theme|TEXT|1|'system'|0",
    "dev_mode|INTEGER|1|0|0",
    "minimize_to_tray|INTEGER|1|1|0",
    "start_on_boot|INTEGER|1|0|0",
    "browser_integration_port|INTEGER|1|7899|0",
    "remember_last_path|INTEGER|1|1|0",
    "max_retries|INTEGER|1|5|0",
    "retry_delay_seconds|INTEGER|1|30|0",
    "proxy_settings|TEXT|0|NULL|0",
    "language|TEXT|1|'en'|0",
    "font|TEXT|0|NULL|0",
    "temp_storage|TEXT|0|NULL|0",
};

// OldestSchema lacks this table, so an upgrade has to create it whole, along with its index on the
// domain.
Columns const SiteCredentialsColumns = {
    "id|TEXT|0|NULL|1",         "domain|TEXT|1|NULL|0",       "protocol|TEXT|1|'any'|0",
    "username|TEXT|1|NULL|0",   "password|TEXT|1|NULL|0",     "enabled|INTEGER|1|1|0",
    "created_at|TEXT|1|NULL|0", "last_used_at|TEXT|0|NULL|0", "notes|TEXT|0|NULL|0",
};

// The download id alone is the key, so a download has at most one row here.
Columns const DownloadVariantsColumns = {
    "download_id|TEXT|0|NULL|1",  "label|TEXT|1|NULL|0",  "height|INTEGER|0|NULL|0",
    "bandwidth|INTEGER|0|NULL|0", "codecs|TEXT|0|NULL|0",
};

class DatabaseSchema : public DatabaseTest
{
protected:
    [[nodiscard]] Columns columns_of(std::string const& table) const
    {
        // "notnull" is quoted because NOTNULL is an SQLite operator. The table name becomes part
        // of the SQL text, so pass plain fixed names; an unknown table gives an empty list, not an
        // error.
        return query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')");
    }

    [[nodiscard]] Columns schema_objects() const
    {
        // Includes the stored CREATE text, so a definition that was rewritten under the same name
        // is noticed too.
        return query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    }

    void expect_current_tables() const
    {
        EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
                  (Columns{"download_variants", "downloads", "segments", "settings", "site_credentials"}));
        // SQLite makes its own indexes for keys such as a TEXT primary key and stores no SQL for
        // them; the NULL test leaves those out.
        EXPECT_EQ(query("SELECT name || ' ON ' || tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                        "ORDER BY name"),
                  (Columns{"idx_downloads_queue ON downloads", "idx_downloads_status ON downloads",
                           "idx_segments_download ON segments", "idx_site_credentials_domain ON site_credentials"}));
        EXPECT_EQ(columns_of("downloads"), DownloadsColumns);
        EXPECT_EQ(columns_of("segments"), SegmentsColumns);
        EXPECT_EQ(columns_of("settings"), SettingsColumns);
        EXPECT_EQ(columns_of("site_credentials"), SiteCredentialsColumns);
        EXPECT_EQ(columns_of("download_variants"), DownloadVariantsColumns);
    }
};

TEST_F(DatabaseSchema, FirstStartCreatesTheFileWithEveryTableIndexAndColumn)
{
    ASSERT_FALSE(std::filesystem::exists(data_folder()));
    auto const persistence = open_database();

    EXPECT_TRUE(std::filesystem::is_regular_file(database_file()));
    expect_current_tables();
    // Every pooled connection enforces foreign keys and zeroes deleted content.
    auto pragmas = std::string{};
    // Both settings belong to a connection, not to the file, so they have to be read on a
    // connection that `persistence` hands out.
    run(persistence.run([&](storage::Connection& connection) -> types::Result<void> {
        auto statement = connection.prepare("SELECT foreign_keys, secure_delete FROM pragma_foreign_keys, "
                                            "pragma_secure_delete");
        if (!statement) {
            return statement.error();
        }
        return statement->for_each_row([&](storage::Row const& row) {
            // The two numbers are joined as digits, so "01" would mean that foreign keys are off.
            // If no row came back, the string would stay empty and fail the check as well.
            pragmas = std::to_string(row.integer("foreign_keys")) + std::to_string(row.integer("secure_delete"));
        });
    })).value();
    EXPECT_EQ(pragmas, "11");
}

TEST_F(DatabaseSchema, ReopeningChangesNothing)
{
    auto const queue = types::new_uuid_v4();
    {
        // This handle ends with the block, so the open further down starts again from the file.
        auto const persistence = open_database();
        run(storage::save_download(persistence, full_download(queue, "2025-01-01T00:00:00Z"))).value();
        // Called before the snapshots, so that a row written by loading the settings is already
        // part of them.
        run(storage::load_settings(persistence)).value();
    }
    // Taken between the two opens; any migration step that is not repeatable would change one of
    // these three lists.
    auto const objects = schema_objects();
    auto const rows = query("SELECT * FROM downloads");
    auto const settings = query("SELECT * FROM settings");

    auto const persistence = open_database();

    EXPECT_EQ(schema_objects(), objects);
    EXPECT_EQ(query("SELECT * FROM downloads"), rows);
    EXPECT_EQ(query("SELECT * FROM settings"), settings);
    EXPECT_EQ(run(storage::load_all(persistence)).value().size(), 1U);
}

TEST_F(DatabaseSchema, AFileWithTheOldestTablesGainsTheLaterColumnsAndKeepsItsRows)
{
    // The old tables are written before the storage code has run, so the folder has to be made by
    // hand.
    std::filesystem::create_directories(data_folder());
    execute(OldestSchema);
    // `theme` and `max_retries` differ from their defaults, 'system' and 5, so an upgrade that
    // rebuilt the row from defaults would be noticed.
    execute("INSERT INTO settings (id, default_download_path, theme, max_retries) "
            "VALUES (1, '/home/ada/Downloads', 'dark', 9);"
            "INSERT INTO downloads (id, url, filename, destination, status, queue_id, created_at) VALUES "
            "('3f2504e0-4f89-41d3-9a0c-0305e82c3301', 'https://example.com/a.iso', 'a.iso', '/tmp', 'paused', "
            "'00000000-0000-0000-0000-000000000000', '2024-06-01T12:00:00+00:00');"
            "INSERT INTO segments (download_id, segment_index, start_byte, end_byte) VALUES "
            "('3f2504e0-4f89-41d3-9a0c-0305e82c3301', 0, 0, 99);");

    auto const persistence = open_database();

    expect_current_tables();
    // Joining with || gives NULL as soon as one part is NULL, so ifnull turns the empty columns
    // into text. "en" comes from the default of the added column, while "dark" and 9 are the
    // inserted values.
    EXPECT_EQ(query_value("SELECT language || '|' || ifnull(proxy_settings, 'NULL') || '|' || ifnull(font, 'NULL') || "
                          "'|' || ifnull(temp_storage, 'NULL') || '|' || theme || '|' || max_retries FROM settings"),
              "en|NULL|NULL|NULL|dark|9");
    auto const downloads = run(storage::load_all(persistence)).value();
    ASSERT_EQ(downloads.size(), 1U);
    EXPECT_EQ(downloads[0].filename, "a.iso");
    EXPECT_EQ(downloads[0].status, types::DownloadStatus::Paused);
    // Rows from before the column existed hold NULL in it, which has to load as no cookies, not as
    // an empty string.
    EXPECT_EQ(downloads[0].cookies, std::nullopt);
    ASSERT_EQ(downloads[0].segments.size(), 1U);
    EXPECT_EQ(downloads[0].segments[0].end, 99U);
}

TEST_F(DatabaseSchema, ADataFolderThatCannotBeCreatedIsAnIoError)
{
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // open below tries to create a folder beneath it.
    std::ofstream{sandbox_ / "blocker"} << "a file where a folder should be";
    auto const opened = run(storage::Persistence::open(sandbox_ / "blocker" / "data", blocking_));

    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is<types::CoreError::Io>());
    EXPECT_TRUE(types::to_string(opened.error()).starts_with("IO error: ")) << types::to_string(opened.error());
}

TEST_F(DatabaseSchema, AFileThatIsNoDatabaseFailsStartUpWithADatabaseError)
{
    std::filesystem::create_directories(data_folder());
    // An SQLite file starts with a fixed header text. Content without it is rejected when first
    // read; an empty file would be accepted as a new database.
    std::ofstream{database_file()} << std::string(4096, 'x');

    auto opened = run(storage::Persistence::open(data_folder(), blocking_));
    // SQLite may not read the file until the first statement, so opening can succeed and the
    // migrations fail. Whichever step fails first supplies the error, and both must give the same
    // message.
    auto const failure = opened ? run(storage::run_migrations(*opened)) : types::Result<void>{opened.error()};

    ASSERT_FALSE(failure);
    EXPECT_EQ(types::to_string(failure.error()), "Database error: file is not a database");
}

} // namespace
} // namespace corvantile::test
