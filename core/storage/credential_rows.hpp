#pragma once

#include "core/storage/persistence.hpp"
#include "types/core_error.hpp"
#include "types/site_credential.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <vector>

namespace corvantile::storage {

class Row;

// Saved site logins: one `site_credentials` row each.
//
// MODEL
//   The list is ordered by `domain` in SQLite's byte order, which is also the order in which the core tries them
//   against a URL (credential_matching.hpp). A save inserts or replaces the row but keeps its first `created_at`.
//   The password column holds the sealed password (stored_passwords.hpp); readers see it opened. One that cannot
//   be opened reads as empty with an error logged naming the login, and a save carrying that empty stand-in
//   keeps the stored ciphertext.
//
// Every operation runs as one job on the handle's pool; SQL failures are CoreError Database.

// Every login, by `domain` ascending. A row whose id or creation time does not parse fails the whole list
// (Unknown).
[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<types::SiteCredential>>>
list_credentials(Persistence persistence);

// Inserts or replaces the login (keeping a stored `created_at`) and returns the record as it came.
[[nodiscard]] boost::asio::awaitable<types::Result<types::SiteCredential>>
save_site_credential(Persistence persistence, types::SiteCredential credential);

// Sets `last_used_at` to now.
[[nodiscard]] boost::asio::awaitable<types::Result<void>> touch_site_credential(Persistence persistence,
                                                                                types::Uuid id);

// Deletes the login; an id without a row succeeds.
[[nodiscard]] boost::asio::awaitable<types::Result<void>> delete_site_credential(Persistence persistence,
                                                                                 types::Uuid id);

// The record of a row, with the password as stored. An id or creation time that does not parse is Unknown with
// the parser's message; a last-use time that does not parse is absent.
[[nodiscard]] types::Result<types::SiteCredential> site_credential_from_row(Row const& row);

} // namespace corvantile::storage
