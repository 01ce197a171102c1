#pragma once

#include "core/storage/persistence.hpp"
#include "types/core_error.hpp"
#include "types/settings.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::storage {

class Row;

// The single row (id 1) of `settings`: the Settings record with its proxy and temporary-storage parts as compact
// JSON text. The row is written whole by save_settings and never deleted or partly updated.
//
// Reading is lenient: a theme other than "light" or "dark" is system; proxy or temporary-storage JSON that does
// not read gives that part's default; a language that is not text gives "en"; a font that is not text is absent.
// The proxy password is sealed in the JSON (stored_passwords.hpp); one that cannot be opened reads as empty.

// Writes the whole record over the row, creating it when missing; logs "Settings saved to database:
// default_segments={}" on success.
[[nodiscard]] boost::asio::awaitable<types::Result<void>> save_settings(Persistence persistence,
                                                                        types::Settings settings);

// The stored record; on the first start (no row yet) the defaults, saved first.
[[nodiscard]] boost::asio::awaitable<types::Result<types::Settings>> load_settings(Persistence persistence);

// The record of a `settings` row, before the proxy password is opened.
[[nodiscard]] types::Settings settings_from_row(Row const& row);

} // namespace corvantile::storage
