#pragma once

#include "types/core_error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::storage {

class Connection;
class PasswordSealer;

// Passwords at rest: the `password` column of site_credentials and the `password` member of the settings row's
// `proxy_settings` JSON hold the sealed text (with the sealer's version prefix); NULL or an absent member stays
// so. Readers see the plain password.
//
// A stored value that cannot be opened (the key is gone, the text is damaged) reads as the empty text, and the
// reader logs it; it never fails a whole list. The interface then shows an empty password, and a save that sends
// that empty stand-in back keeps the stored ciphertext, so it is never sealed over a real password.
//
// Sealing and opening run inside the operation's job, within a save's transaction: the sealer is expected to be
// quick (its key is loaded before the database opens).
// Without a sealer (tests that do not care) every function here passes values through unchanged.

// The text to store for `plain`. Fails with Unknown when the sealer cannot seal (no key).
[[nodiscard]] types::Result<std::string> seal_for_storage(PasswordSealer const* sealer, std::string_view plain);

struct OpenedPassword
{
    std::string plain;
    bool unreadable = false; // sealed, but it could not be opened: `plain` is the empty stand-in
};

// What a reader sees of `stored`. Plain text from an older file that could not be sealed yet passes through.
[[nodiscard]] OpenedPassword open_stored(PasswordSealer const* sealer, std::string_view stored);

// Whether a save carrying `incoming` must keep `stored` as it is: the empty stand-in over a sealed value that
// cannot be opened.
[[nodiscard]] bool
keeps_stored(PasswordSealer const* sealer, std::string_view incoming, std::optional<std::string> const& stored);

// The upgrade step run right after the migrations: seals every password an older file holds in plain text, in one
// transaction. secure_delete is on, so the replaced plain text does not stay in free pages. A sealer without a key
// leaves them as they are (logged); start-up goes on. Database when a statement fails.
[[nodiscard]] types::Result<void> seal_plain_passwords(Connection& connection, PasswordSealer const& sealer);

} // namespace corvantile::storage
