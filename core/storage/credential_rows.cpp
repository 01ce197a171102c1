/*
 * Moves saved logins between SiteCredential records and their table rows, with each operation
 * handing one job to persistence.run(). Saving goes through write_credential(), which works out
 * the password column and upserts the row inside one transaction. Listing decodes rows with
 * site_credential_from_row(), which leaves passwords as stored, and opens them in a second step
 * once the rows are read. The jobs capture by reference, which works because each coroutine awaits
 * its job and so keeps its locals and parameters alive until the job is done.
 */
#include "core/storage/credential_rows.hpp"

#include "core/log/log.hpp"
#include "core/storage/database.hpp"
#include "core/storage/row_encoding.hpp"
#include "core/storage/stored_passwords.hpp"

#include <utility>

namespace corvantile::storage {

namespace asio = boost::asio;
using types::Result;
using types::SiteCredential;

namespace {

auto const SelectCredentials = std::string{"SELECT * FROM site_credentials ORDER BY domain ASC"};
auto const SelectStoredPassword = std::string{"SELECT password FROM site_credentials WHERE id = ?"};
// The nine placeholders are bound by position, so the arguments in write_credential() must keep
// this column order. created_at is left out of the update list, which is how an existing row keeps
// its first value while a new row takes the record's.
auto const UpsertCredential = std::string{"INSERT INTO site_credentials (\n"
                                          "    id, domain, protocol, username, password, enabled,\n"
                                          "    created_at, last_used_at, notes\n"
                                          ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                                          "ON CONFLICT(id) DO UPDATE SET\n"
                                          "    domain = excluded.domain,\n"
                                          "    protocol = excluded.protocol,\n"
                                          "    username = excluded.username,\n"
                                          "    password = excluded.password,\n"
                                          "    enabled = excluded.enabled,\n"
                                          "    last_used_at = excluded.last_used_at,\n"
                                          "    notes = excluded.notes"};
auto const TouchCredential = std::string{"UPDATE site_credentials SET last_used_at = ? WHERE id = ?"};
auto const DeleteCredential = std::string{"DELETE FROM site_credentials WHERE id = ?"};

// Gives an empty optional both when no row has this id and when the row's password is NULL. The
// upsert's conflict target requires id to be unique, so the callback runs for one row at most.
Result<std::optional<std::string>> stored_password(Connection& connection, std::string const& id_text)
{
    auto select = connection.prepare(SelectStoredPassword);
    if (!select) {
        return select.error();
    }
    select->bind_all(id_text);
    auto password = std::optional<std::string>{};
    auto const read = select->for_each_row([&](Row const& row) { password = row.optional_text("password"); });
    if (!read) {
        return read.error();
    }
    return password;
}

// The password column's value for a save: sealed, or the stored ciphertext kept for the empty stand-in.
Result<std::string> password_for_storage(Connection& connection,
                                         PasswordSealer const* sealer,
                                         std::string const& id_text,
                                         std::string const& password)
{
    if (sealer != nullptr && password.empty()) {
        auto stored = stored_password(connection, id_text);
        if (!stored) {
            return stored.error();
        }
        if (keeps_stored(sealer, password, *stored)) {
            // Dereferencing relies on keeps_stored() being true only when a stored value is
            // present. The ciphertext goes back as it is, since sealing it again would wrap it
            // twice.
            return std::move(**stored);
        }
    }
    return seal_for_storage(sealer, password);
}

Result<void> write_credential(Connection& connection, PasswordSealer const* sealer, SiteCredential const& credential)
{
    // BEGIN IMMEDIATE takes SQLite's write lock up front, so no other connection can change the
    // stored password between reading it and writing the row back.
    auto transaction = Transaction::begin(connection, "BEGIN IMMEDIATE");
    if (!transaction) {
        return transaction.error();
    }
    auto const id_text = encode_uuid(credential.id);
    auto password = password_for_storage(connection, sealer, id_text, credential.password);
    if (!password) {
        return password.error();
    }
    auto written =
        connection.execute(UpsertCredential, id_text, credential.domain, credential.protocol, credential.username,
                           *password, encode_bool(credential.enabled), encode_time(credential.created_at),
                           encode_time(credential.last_used_at), credential.notes);
    if (!written) {
        return written.error();
    }
    return transaction->commit();
}

} // namespace

Result<SiteCredential> site_credential_from_row(Row const& row)
{
    auto credential = SiteCredential{};
    auto id = decode_uuid(row.text("id"));
    if (!id) {
        return id.error();
    }
    credential.id = *id;
    credential.domain = row.text("domain");
    credential.protocol = row.text("protocol");
    credential.username = row.text("username");
    credential.password = row.text("password");
    credential.enabled = row.integer("enabled") != 0;
    auto created_at = decode_time(row.text("created_at"));
    if (!created_at) {
        return created_at.error();
    }
    credential.created_at = *created_at;
    // Unlike the id and the creation time, this decoder reports no error, so a bad last-use time
    // cannot fail the row.
    credential.last_used_at = decode_optional_time(row.optional_text("last_used_at"));
    credential.notes = row.optional_text("notes");
    return credential;
}

asio::awaitable<Result<std::vector<SiteCredential>>> list_credentials(Persistence persistence)
{
    auto const* sealer = persistence.sealer();
    auto credentials = std::vector<SiteCredential>{};
    auto const ran = co_await persistence.run([&](Connection& connection) -> Result<void> {
        auto select = connection.prepare(SelectCredentials);
        if (!select) {
            return select.error();
        }
        auto failure = std::optional<types::CoreError>{};
        // The callback returns nothing and so cannot stop the iteration. The first decoding error
        // is kept in `failure`, and later rows are passed over: if row 2 of 5 is bad, rows 3 to 5
        // are not decoded.
        auto const read = select->for_each_row([&](Row const& row) {
            if (failure) {
                return;
            }
            auto credential = site_credential_from_row(row);
            if (!credential) {
                failure = credential.error();
                return;
            }
            credentials.push_back(std::move(*credential));
        });
        if (!read) {
            return read.error();
        }
        // Reported only after the read itself has succeeded, so an SQL error takes precedence over
        // a row that did not decode.
        if (failure) {
            return *failure;
        }
        // Opened inside the job, like all the work of an operation, never on a runtime worker.
        for (auto& credential : credentials) {
            // Each stored value is replaced in place by its plain text. An unreadable one is
            // logged and does not fail the list, so the other logins still reach the caller.
            auto opened = open_stored(sealer, credential.password);
            if (opened.unreadable) {
                CV_LOG_ERROR(PersistenceLogTarget,
                             "The stored password of saved login {} ({}) cannot be opened; it reads as empty",
                             credential.id, credential.domain);
            }
            credential.password = std::move(opened.plain);
        }
        return {};
    });
    if (!ran) {
        co_return ran.error();
    }
    co_return credentials;
}

asio::awaitable<Result<SiteCredential>> save_site_credential(Persistence persistence, SiteCredential credential)
{
    auto const* sealer = persistence.sealer();
    auto const saved = co_await persistence.run(
        [&](Connection& connection) { return write_credential(connection, sealer, credential); });
    if (!saved) {
        co_return saved.error();
    }
    // The caller's own record is returned, not the row: its password is still plain, and its
    // created_at may differ from the one the table kept.
    co_return credential;
}

asio::awaitable<Result<void>> touch_site_credential(Persistence persistence, types::Uuid id)
{
    auto const id_text = encode_uuid(id);
    co_return co_await persistence.run([&](Connection& connection) {
        // The time is taken when the job runs, so waiting for a connection does not make it stale.
        // An id without a row updates nothing and is no SQL error.
        return connection.execute(TouchCredential, encode_time(persistence.utc_now()), id_text);
    });
}

asio::awaitable<Result<void>> delete_site_credential(Persistence persistence, types::Uuid id)
{
    auto const id_text = encode_uuid(id);
    co_return co_await persistence.run(
        [&](Connection& connection) { return connection.execute(DeleteCredential, id_text); });
}

} // namespace corvantile::storage
