/*
 * Upgrades the database in a fixed order in which a later step can count on the tables and columns
 * before it. No version number is consulted, so each call attempts the whole sequence, on new and
 * old files alike.
 */
#include "core/storage/migrations.hpp"

#include "core/storage/database.hpp"
#include "core/storage/persistence.hpp"
#include "core/storage/schema.hpp"
#include "core/storage/stored_passwords.hpp"
#include "core/storage/variant_rows.hpp"

#include <string>

namespace corvantile::storage {

types::Result<void> migrate(Connection& connection, PasswordSealer const* sealer)
{
    if (auto created = connection.execute_batch(schema_batch()); !created) {
        return created.error();
    }
    for (auto const statement : MigrationStatements) {
        // Expected to fail when the column is already there; nothing to report either way.
        [[maybe_unused]] auto const ignored = connection.execute_batch(std::string{statement});
    }
    if (auto created = connection.execute_batch(std::string{DownloadVariantsTable}); !created) {
        return created.error();
    }
    // Comes last, once the tables are in place; without a sealer the stored passwords stay as they
    // are.
    if (sealer != nullptr) {
        return seal_plain_passwords(connection, *sealer);
    }
    return {};
}

boost::asio::awaitable<types::Result<void>> run_migrations(Persistence const& persistence)
{
    // The plain pointer stays valid because run() holds the shared state, which owns the sealer,
    // until the job ends.
    auto const* sealer = persistence.sealer();
    co_return co_await persistence.run([sealer](Connection& connection) { return migrate(connection, sealer); });
}

} // namespace corvantile::storage
