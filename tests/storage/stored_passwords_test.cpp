/*
 * Follows the login and proxy passwords from the record through the database file and back, with a
 * fake sealer that the fixture shares with the open database. Results are checked at three levels:
 * what readers get, what SQL finds in the columns, and which bytes the file contains. Switching
 * the fake's flags while the database is open plays a key that is lost and comes back. Tests that
 * inspect the raw bytes close the database first by ending an inner block.
 */
#include "core/storage/credential_rows.hpp"
#include "core/storage/persistence.hpp"
#include "core/storage/settings_row.hpp"
#include "types/settings.hpp"

#include "tests/storage/database_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using types::SiteCredential;

// Long and unusual enough that finding them in the file's bytes cannot be chance.
auto constexpr LoginPassword = std::string_view{"login-Secret-7f3a9c"};
auto constexpr ProxyPassword = std::string_view{"proxy-Secret-41d2e8"};

// Every call gives an equal record with the same id, so a test can compare against a new call. A
// second row needs its own id and domain.
SiteCredential login()
{
    auto credential = SiteCredential{};
    credential.id = uuid_of("6ba7b810-9dad-41d1-80b4-00c04fd430c8");
    credential.domain = "example.com";
    credential.protocol = "any";
    credential.username = "ada";
    credential.password = std::string{LoginPassword};
    credential.created_at = time_of("2025-02-01T09:30:00Z");
    return credential;
}

types::Settings settings_with_proxy()
{
    auto settings = types::default_settings(std::filesystem::path{"/home/ada/Downloads"});
    settings.proxy = types::ProxySettings{"manual", "http://proxy:3128",       std::nullopt, std::nullopt,
                                          "ada",    std::string{ProxyPassword}};
    return settings;
}

class StoredPasswords : public DatabaseTest
{
protected:
    // Each call opens the same file with the same sealer object, as a later start with an
    // unchanged key would.
    storage::Persistence open_sealed() { return open_database(options_with(nullptr, sealer_)); }

    // Looks at the raw bytes because a query shows only live values, while SQLite can leave
    // replaced text in unused parts of a page.
    void expect_file_holds_no_password() const
    {
        auto const bytes = database_bytes();
        // In an empty buffer nothing would be found and the checks below would pass without
        // proving anything.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.find(LoginPassword), std::string::npos);
        EXPECT_EQ(bytes.find(ProxyPassword), std::string::npos);
    }

    // Shared with the database, so a flag changed here takes effect on its next call.
    std::shared_ptr<FakeSealer> sealer_ = std::make_shared<FakeSealer>();
};

TEST_F(StoredPasswords, SavedPasswordsAreSealedInTheFileAndPlainForReaders)
{
    {
        auto const db = open_sealed();
        run(storage::save_site_credential(db, login())).value();
        run(storage::save_settings(db, settings_with_proxy())).value();

        EXPECT_EQ(run(storage::list_credentials(db)).value(), std::vector<SiteCredential>{login()});
        EXPECT_EQ(run(storage::load_settings(db)).value(), settings_with_proxy());
    }
    // Sealing again gives a text that can be compared because the fake returns the same result for
    // the same password; a sealer with a random nonce would not.
    EXPECT_EQ(query_value("SELECT password FROM site_credentials"), *sealer_->seal(LoginPassword));
    // The proxy password is sealed inside the JSON text, so the rest of that record stays readable
    // to SQL.
    EXPECT_EQ(query_value("SELECT json_extract(proxy_settings, '$.password') FROM settings"),
              *sealer_->seal(ProxyPassword));
    expect_file_holds_no_password();
}

// Works in three steps: write plain passwords without a sealer, adjust the rows with SQL, then
// open the file with a sealer and check that readers, columns and raw bytes all agree.
TEST_F(StoredPasswords, StartingOnAFileWithPlainPasswordsSealsThemAndLeavesNoTrace)
{
    {
        auto const db = open_database(); // an older program: no sealing
        run(storage::save_site_credential(db, login())).value();
        // More logins on the same page: a replaced value leaves its old bytes behind unless they are zeroed.
        for (auto const* domain : {"a.example.net", "b.example.net", "c.example.net"}) {
            auto other = login();
            other.id = types::new_uuid_v4();
            other.domain = domain;
            other.password = "other-password";
            run(storage::save_site_credential(db, other)).value();
        }
        run(storage::save_settings(db, settings_with_proxy())).value();
    }
    // Logins already sealed stay as they are; their rows keep the page from being rebuilt around the new values.
    execute("UPDATE site_credentials SET password = '" + *sealer_->seal("other-password") +
            "' WHERE domain LIKE '%.example.net'");
    // Keys the program does not know and their order must survive the rewrite of the proxy column.
    execute(R"(UPDATE settings SET proxy_settings = '{"password":")" + std::string{ProxyPassword} +
            R"(","mode":"manual","extra":[1,2]}')");
    // Proves that both passwords really are in the file beforehand; otherwise their absence at the
    // end would mean nothing.
    auto const before = database_bytes();
    ASSERT_NE(before.find(LoginPassword), std::string::npos);
    ASSERT_NE(before.find(ProxyPassword), std::string::npos);

    {
        auto const db = open_sealed();
        auto const listed = run(storage::list_credentials(db)).value();
        ASSERT_EQ(listed.size(), 4U);
        // The index relies on the list being ordered by domain: the a, b and c hosts come before
        // example.com.
        EXPECT_EQ(listed[3].password, LoginPassword);
        EXPECT_EQ(run(storage::load_settings(db)).value().proxy.password, ProxyPassword);
    }
    EXPECT_EQ(query_value("SELECT password FROM site_credentials WHERE domain = 'example.com'"),
              *sealer_->seal(LoginPassword));
    // All three must still equal a single sealing of the password. Sealing an already sealed text
    // a second time would change them and lower the count.
    EXPECT_EQ(query_value("SELECT count(*) FROM site_credentials WHERE password = '" +
                          *sealer_->seal("other-password") + "'"),
              "3");
    EXPECT_EQ(query_value("SELECT proxy_settings FROM settings"),
              R"({"password":")" + *sealer_->seal(ProxyPassword) + R"(","mode":"manual","extra":[1,2]})");
    expect_file_holds_no_password();
}

// Covers the danger that an unreadable password, shown as empty, comes back from the interface
// with an unrelated edit and wipes the stored secret. The test reads with opening switched off,
// sends the records back, and then switches it on to see whether the secrets survived.
TEST_F(StoredPasswords, APasswordThatCannotBeOpenedReadsEmptyAndIsNeverOverwrittenByThatEmptyText)
{
    auto const db = open_sealed();
    run(storage::save_site_credential(db, login())).value();
    run(storage::save_settings(db, settings_with_proxy())).value();
    auto other = login();
    other.id = types::new_uuid_v4();
    other.domain = "example.org";
    run(storage::save_site_credential(db, other)).value();
    // Kept to show later that the login's sealed text is exactly the same and that the proxy
    // record did change.
    auto const stored_login = query_value("SELECT password FROM site_credentials WHERE domain = 'example.com'");
    auto const stored_proxy = query_value("SELECT proxy_settings FROM settings");

    // Started after the saves above, so the lines counted below come from reading alone.
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    // Only opening fails from here on; sealing still works, which the saves further down need.
    sealer_->can_open = false;
    auto const listed = run(storage::list_credentials(db)).value();
    ASSERT_EQ(listed.size(), 2U); // one unreadable password does not fail the list
    EXPECT_EQ(listed[0].password, "");
    auto const loaded = run(storage::load_settings(db)).value();
    EXPECT_EQ(loaded.proxy.password, "");
    auto const lines = capture.lines_without_time();
    // Two logins and the settings row give one line each. The middle line is not compared, because
    // its login has a random id.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "ERROR corvantile_core::engine::persistence: The stored password of saved login "
                        "6ba7b810-9dad-41d1-80b4-00c04fd430c8 (example.com) cannot be opened; it reads as empty\n");
    EXPECT_EQ(lines[2], "ERROR corvantile_core::engine::persistence: The stored proxy password of the settings row "
                        "(id 1) cannot be opened; it reads as empty\n");

    // The interface sends the records back as it got them, with a changed user name.
    auto resent = listed[0];
    resent.username = "ada.lovelace";
    run(storage::save_site_credential(db, resent)).value();
    auto resent_settings = loaded;
    resent_settings.proxy.username = "ada.lovelace";
    run(storage::save_settings(db, resent_settings)).value();

    // The new user name arrives while the old sealed password stays: an empty password for a row
    // that cannot be opened means keep what is stored.
    EXPECT_EQ(query_value("SELECT username || '|' || password FROM site_credentials WHERE domain = 'example.com'"),
              "ada.lovelace|" + stored_login);
    EXPECT_EQ(query_value("SELECT json_extract(proxy_settings, '$.password') FROM settings"),
              *sealer_->seal(ProxyPassword));
    // The record as a whole must differ because of the user name, which shows that the save was
    // carried out and not skipped to protect the password.
    EXPECT_NE(query_value("SELECT proxy_settings FROM settings"), stored_proxy);

    // Opening works again, and the real passwords are back although both records were saved with
    // empty ones in between.
    sealer_->can_open = true;
    EXPECT_EQ(run(storage::list_credentials(db)).value()[0].password, LoginPassword);
    EXPECT_EQ(run(storage::load_settings(db)).value().proxy.password, ProxyPassword);

    // A new password typed while the old one could not be opened replaces it.
    sealer_->can_open = false;
    // Only the empty text is held back; any other password is a deliberate change and is sealed
    // over the unreadable one.
    resent.password = "new-password";
    run(storage::save_site_credential(db, resent)).value();
    sealer_->can_open = true;
    EXPECT_EQ(run(storage::list_credentials(db)).value()[0].password, "new-password");
}

// When sealing fails, the save must fail as a whole. Storing the password in plain text or leaving
// it out without an error would both go unnoticed by the user.
TEST_F(StoredPasswords, ASealerWithoutItsKeyRefusesToStoreAPassword)
{
    auto const db = open_sealed();
    sealer_->can_seal = false;

    auto const saved = run(storage::save_site_credential(db, login()));

    ASSERT_FALSE(saved);
    EXPECT_EQ(types::to_string(saved.error()), "Unknown error: password could not be sealed for storage");
    // The refused save leaves no row behind, not even one without a password.
    EXPECT_EQ(query_value("SELECT count(*) FROM site_credentials"), "0");
    EXPECT_FALSE(run(storage::save_settings(db, settings_with_proxy())));
}

// Sealing is optional for a database: with no sealer the column holds the plain text. The test of
// upgrading a file above relies on this to create its starting state.
TEST_F(StoredPasswords, WithoutASealerPasswordsAreStoredAsGiven)
{
    auto const db = open_database();
    run(storage::save_site_credential(db, login())).value();

    EXPECT_EQ(query_value("SELECT password FROM site_credentials"), LoginPassword);
}

} // namespace
} // namespace corvantile::test
