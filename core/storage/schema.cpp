/*
 * Builds the SQL text that creates the tables and indexes of the database, joining the constants
 * below in an order where each index follows its table. IF NOT EXISTS lets the text run again on a
 * filled database, but it also leaves an existing table exactly as it is. A column added to a
 * CREATE TABLE here therefore reaches older files only through a matching entry in
 * MigrationStatements.
 */
#include "core/storage/schema.hpp"

namespace corvantile::storage {

namespace {

// The queue_id column has no foreign key because queues are kept as JSON files, so SQLite cannot
// check that the queue exists. The `cookies` column comes from the last migration even on a new
// file, so this batch alone does not give the complete table.
auto constexpr DownloadsTable = std::string_view{"CREATE TABLE IF NOT EXISTS downloads (\n"
                                                 "    id TEXT PRIMARY KEY,\n"
                                                 "    url TEXT NOT NULL,\n"
                                                 "    final_url TEXT,\n"
                                                 "    filename TEXT NOT NULL,\n"
                                                 "    destination TEXT NOT NULL,\n"
                                                 "    size INTEGER,\n"
                                                 "    downloaded INTEGER NOT NULL DEFAULT 0,\n"
                                                 "    status TEXT NOT NULL,\n"
                                                 "    queue_id TEXT NOT NULL,\n"
                                                 "    category_id TEXT,\n"
                                                 "    color TEXT,\n"
                                                 "    error TEXT,\n"
                                                 "    speed_limit INTEGER,\n"
                                                 "    created_at TEXT NOT NULL,\n"
                                                 "    completed_at TEXT,\n"
                                                 "    retry_count INTEGER NOT NULL DEFAULT 0,\n"
                                                 "    etag TEXT,\n"
                                                 "    last_modified TEXT,\n"
                                                 "    supports_range INTEGER NOT NULL DEFAULT 0\n"
                                                 ");\n"};

// The pair of download and index is the key, so a download cannot have two segments with the same
// index. SQLite acts on the foreign key, cascade included, only on connections where foreign_keys
// is on; elsewhere, deleting a download leaves its segments behind.
auto constexpr SegmentsTable =
    std::string_view{"CREATE TABLE IF NOT EXISTS segments (\n"
                     "    download_id TEXT NOT NULL,\n"
                     "    segment_index INTEGER NOT NULL,\n"
                     "    start_byte INTEGER NOT NULL,\n"
                     "    end_byte INTEGER NOT NULL,\n"
                     "    downloaded_bytes INTEGER NOT NULL DEFAULT 0,\n"
                     "    complete INTEGER NOT NULL DEFAULT 0,\n"
                     "    temp_file_path TEXT,\n"
                     "    PRIMARY KEY (download_id, segment_index),\n"
                     "    FOREIGN KEY (download_id) REFERENCES downloads(id) ON DELETE CASCADE\n"
                     ");\n"};

// The CHECK and the primary key together allow at most one row: a second row with id 1 breaks the
// key, and one with id 2 breaks the CHECK. Defaults fill columns that an INSERT leaves out, so
// changing one here alters neither stored rows nor existing tables. The path has no default and
// must be given.
auto constexpr SettingsTable = std::string_view{"CREATE TABLE IF NOT EXISTS settings (\n"
                                                "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                                                "    default_download_path TEXT NOT NULL,\n"
                                                "    max_concurrent_downloads INTEGER NOT NULL DEFAULT 4,\n"
                                                "    default_segments INTEGER NOT NULL DEFAULT 4,\n"
                                                "    global_speed_limit INTEGER,\n"
                                                "    theme TEXT NOT NULL DEFAULT 'system',\n"
                                                "    dev_mode INTEGER NOT NULL DEFAULT 0,\n"
                                                "    minimize_to_tray INTEGER NOT NULL DEFAULT 1,\n"
                                                "    start_on_boot INTEGER NOT NULL DEFAULT 0,\n"
                                                "    browser_integration_port INTEGER NOT NULL DEFAULT 7899,\n"
                                                "    remember_last_path INTEGER NOT NULL DEFAULT 1,\n"
                                                "    max_retries INTEGER NOT NULL DEFAULT 5,\n"
                                                "    retry_delay_seconds INTEGER NOT NULL DEFAULT 30,\n"
                                                "    proxy_settings TEXT,\n"
                                                "    language TEXT NOT NULL DEFAULT 'en',\n"
                                                "    font TEXT,\n"
                                                "    temp_storage TEXT\n"
                                                ");\n"};

// IF NOT EXISTS compares index names, not columns, so an index redefined under its old name stays
// unchanged in existing files.
auto constexpr Indexes =
    std::string_view{"CREATE INDEX IF NOT EXISTS idx_downloads_status ON downloads(status);\n"
                     "CREATE INDEX IF NOT EXISTS idx_downloads_queue ON downloads(queue_id);\n"
                     "CREATE INDEX IF NOT EXISTS idx_segments_download ON segments(download_id);\n"
                     "CREATE INDEX IF NOT EXISTS idx_site_credentials_domain ON site_credentials(domain);\n"};

} // namespace

std::string schema_batch()
{
    auto batch = std::string{};
    batch.append(DownloadsTable).append("\n");
    batch.append(SegmentsTable).append("\n");
    batch.append(SettingsTable).append("\n");
    // This constant has no closing semicolon of its own; without the one added here, the first
    // CREATE INDEX would run into the table statement and be a syntax error.
    batch.append(SiteCredentialsTable).append(";\n\n");
    batch.append(Indexes);
    return batch;
}

} // namespace corvantile::storage
