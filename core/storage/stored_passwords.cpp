/*
 * Converts passwords between the plain form callers use and the sealed form the database holds.
 * The functions for a single value keep no state and take an optional sealer. seal_plain_passwords
 * instead walks the site_credentials rows and then the settings row's proxy JSON in one
 * transaction, skipping what is_sealed already recognises, so running it again leaves sealed
 * values alone. A seal that fails is an error for a single value, but is only counted during the
 * walk.
 */
#include "core/storage/stored_passwords.hpp"

#include "core/log/log.hpp"
#include "core/storage/database.hpp"
#include "core/storage/password_sealer.hpp"
#include "core/storage/persistence.hpp"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace corvantile::storage {

namespace {

auto constexpr CannotSealMessage = std::string_view{"password could not be sealed for storage"};

struct StoredLogin
{
    std::string id;
    std::string password;
};

// The proxy JSON with its `password` member sealed, or nothing when there is nothing to seal. Only that member
// changes: key order, unknown keys and the other values stay as they were.
std::optional<std::string>
seal_proxy_json(std::string const& text, PasswordSealer const& sealer, std::size_t& unsealable)
{
    // Passing false turns parse exceptions off: malformed text gives a discarded value, which
    // fails the is_object test just as an array does.
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto const member = json.find("password");
    if (member == json.end() || !member->is_string()) {
        return std::nullopt;
    }
    // This reference points into `json`, so the member may be overwritten only after sealing has
    // read it.
    auto const& plain = member->get_ref<std::string const&>();
    if (sealer.is_sealed(plain)) {
        return std::nullopt;
    }
    auto sealed = sealer.seal(plain);
    if (!sealed) {
        ++unsealable;
        return std::nullopt;
    }
    *member = std::move(*sealed);
    // Indent -1 writes compact JSON, so the original whitespace is not kept; `replace` substitutes
    // invalid UTF-8 where the default handler would throw.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

types::Result<std::string> seal_for_storage(PasswordSealer const* sealer, std::string_view plain)
{
    if (sealer == nullptr) {
        return std::string{plain};
    }
    auto sealed = sealer->seal(plain);
    if (!sealed) {
        return types::CoreError::Unknown{std::string{CannotSealMessage}};
    }
    return std::move(*sealed);
}

OpenedPassword open_stored(PasswordSealer const* sealer, std::string_view stored)
{
    if (sealer == nullptr || !sealer->is_sealed(stored)) {
        return OpenedPassword{std::string{stored}, false};
    }
    auto opened = sealer->open(stored);
    if (!opened) {
        // The flag tells this empty text apart from a password that really is empty.
        return OpenedPassword{std::string{}, true};
    }
    return OpenedPassword{std::move(*opened), false};
}

bool keeps_stored(PasswordSealer const* sealer, std::string_view incoming, std::optional<std::string> const& stored)
{
    // An empty text over a sealed password that still opens gives false, so a user can clear a
    // readable password.
    return sealer != nullptr && incoming.empty() && stored && sealer->is_sealed(*stored) && !sealer->open(*stored);
}

types::Result<void> seal_plain_passwords(Connection& connection, PasswordSealer const& sealer)
{
    // IMMEDIATE takes SQLite's write lock at once, so no other connection can change a row between
    // the reads and the updates below.
    auto transaction = Transaction::begin(connection, "BEGIN IMMEDIATE");
    if (!transaction) {
        return transaction.error();
    }
    auto unsealable = std::size_t{0};

    // Rows are collected first and updated once the SELECT is out of scope, because SQLite leaves
    // undefined what a running query sees of rows changed under it.
    auto logins = std::vector<StoredLogin>{};
    {
        auto select = connection.prepare("SELECT id, password FROM site_credentials");
        if (!select) {
            return select.error();
        }
        auto const read = select->for_each_row([&](Row const& row) {
            if (row.is_null("password")) {
                return;
            }
            auto password = row.text("password");
            if (!sealer.is_sealed(password)) {
                logins.push_back(StoredLogin{row.text("id"), std::move(password)});
            }
        });
        if (!read) {
            return read.error();
        }
    }
    for (auto const& login : logins) {
        auto sealed = sealer.seal(login.password);
        if (!sealed) {
            // One failure does not stop the rest: with three plain logins and one that fails, two
            // are updated and the count is 1.
            ++unsealable;
            continue;
        }
        auto updated = connection.execute("UPDATE site_credentials SET password = ? WHERE id = ?", *sealed, login.id);
        if (!updated) {
            return updated.error();
        }
    }

    auto proxy = std::optional<std::string>{};
    {
        auto select = connection.prepare("SELECT proxy_settings FROM settings WHERE id = 1");
        if (!select) {
            return select.error();
        }
        auto const read = select->for_each_row([&](Row const& row) { proxy = row.optional_text("proxy_settings"); });
        if (!read) {
            return read.error();
        }
    }
    if (proxy) {
        if (auto sealed = seal_proxy_json(*proxy, sealer, unsealable)) {
            auto updated = connection.execute("UPDATE settings SET proxy_settings = ? WHERE id = 1", *sealed);
            if (!updated) {
                return updated.error();
            }
        }
    }

    // Failed seals do not prevent the commit, and they are logged only after it succeeds.
    if (auto committed = transaction->commit(); !committed) {
        return committed.error();
    }
    if (unsealable > 0) {
        CV_LOG_ERROR(PersistenceLogTarget, "{} stored passwords stay unsealed: the password key is unavailable",
                     unsealable);
    }
    return {};
}

} // namespace corvantile::storage
