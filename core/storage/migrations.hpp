#pragma once

#include "types/core_error.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::storage {

class Connection;
class PasswordSealer;
class Persistence;

// Brings a file of any earlier version up to the current tables, on one connection: the schema batch (Database
// when it fails), then the seven migration statements with their results ignored, then the table of remembered
// stream variants (variant_rows.hpp; Database when it fails), then, when a sealer is given, the sealing of
// passwords still held in plain text (seal_plain_passwords).
[[nodiscard]] types::Result<void> migrate(Connection& connection, PasswordSealer const* sealer);

// The same as one job on the handle's pool, with the handle's sealer. Called once, right after Persistence::open
// and before any row operation.
[[nodiscard]] boost::asio::awaitable<types::Result<void>> run_migrations(Persistence const& persistence);

} // namespace corvantile::storage
