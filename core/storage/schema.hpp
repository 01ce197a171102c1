#pragma once

#include <array>
#include <string>
#include <string_view>

namespace corvantile::storage {

// The tables of downloads.db: `downloads`, `segments` (cascading from their download), the single `settings`
// row and `site_credentials`, with four indexes. There is no schema version: the batch and the migrations run
// at every start and are written to change nothing on a file that already has everything.

// The `site_credentials` table statement, without a closing semicolon (the migrations run it on its own).
inline auto constexpr SiteCredentialsTable = std::string_view{"CREATE TABLE IF NOT EXISTS site_credentials (\n"
                                                              "    id TEXT PRIMARY KEY,\n"
                                                              "    domain TEXT NOT NULL,\n"
                                                              "    protocol TEXT NOT NULL DEFAULT 'any',\n"
                                                              "    username TEXT NOT NULL,\n"
                                                              "    password TEXT NOT NULL,\n"
                                                              "    enabled INTEGER NOT NULL DEFAULT 1,\n"
                                                              "    created_at TEXT NOT NULL,\n"
                                                              "    last_used_at TEXT,\n"
                                                              "    notes TEXT\n"
                                                              ")"};

// The four tables (`downloads` still without `cookies`) and the four indexes, as one text of statements.
[[nodiscard]] std::string schema_batch();

// Run one at a time after the batch, each result ignored: on a file the batch has just made, the first four
// fail because their columns exist; on an older file they add what is missing.
inline auto constexpr MigrationStatements = std::array<std::string_view, 7>{
    "ALTER TABLE settings ADD COLUMN proxy_settings TEXT",
    "ALTER TABLE settings ADD COLUMN language TEXT NOT NULL DEFAULT 'en'",
    "ALTER TABLE settings ADD COLUMN font TEXT",
    "ALTER TABLE settings ADD COLUMN temp_storage TEXT",
    SiteCredentialsTable,
    "CREATE INDEX IF NOT EXISTS idx_site_credentials_domain ON site_credentials(domain)",
    "ALTER TABLE downloads ADD COLUMN cookies TEXT",
};

} // namespace corvantile::storage
