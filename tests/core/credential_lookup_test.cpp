/*
 * Checks which stored login is chosen for a URL, and what happens when the logins can't be read.
 * Each test saves credentials through the core's own persistence and then asks
 * find_credential_for_url, with the test thread running the event loop during each call. The
 * choice comes back directly, but its last-use stamp is written by a separate task, so it has to
 * be polled for.
 */
#include "core/core_parts.hpp"
#include "core/downloads/credential_lookup.hpp"
#include "core/storage/credential_rows.hpp"
#include "core/storage/database.hpp"

#include "tests/core/core_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace corvantile::test {

namespace {

class CredentialLookup : public CoreFixture
{
protected:
    // Returns the credential as the storage call hands it back, whose id the tests then use to
    // look up its stamp.
    types::SiteCredential save(std::string domain, std::string username, bool enabled = true)
    {
        auto credential = types::SiteCredential{};
        credential.id = types::new_uuid_v4();
        credential.domain = std::move(domain);
        credential.protocol = "any";
        credential.username = std::move(username);
        // Derived from the name, so that each login has its own password and a mix-up shows. It
        // reads credential.username because the parameter has been moved from by now.
        credential.password = "secret of " + credential.username;
        credential.enabled = enabled;
        credential.created_at = types::utc_now();
        return run(storage::save_site_credential(core::CoreParts::of(*core_).persistence, credential)).value();
    }

    std::optional<engine::SiteLogin> find(std::string url)
    {
        return run(
            core::find_credential_for_url(core::CoreParts::of(*core_).persistence, io.get_executor(), std::move(url)));
    }

    // Reads the table afresh at each call. An empty result means either that the login was never
    // used or that no row has this id.
    std::optional<types::UtcTime> last_use(types::Uuid const& id)
    {
        for (auto const& credential : run(storage::list_credentials(core::CoreParts::of(*core_).persistence)).value()) {
            if (credential.id == id) {
                return credential.last_used_at;
            }
        }
        return std::nullopt;
    }

    // The base class is complete by now, so init() can use its members; the core is also destroyed
    // before them. value() throws if the start fails.
    std::optional<core::Core> core_ = init().value();
};

TEST_F(CredentialLookup, TheFirstEnabledMatchByDomainIsUsedAndItsLastUseStamped)
{
    auto const wildcard = save("*.example.com", "wildcard");
    auto const disabled = save("a.example.com", "disabled", false); // sorts before the others but is off
    auto const apex = save("example.com", "apex");
    save("other.org", "other");

    struct Case
    {
        char const* url;
        std::optional<std::string> user;
        std::string host;
    };
    // An empty user means that no login may be found. "badexample.com" ends in "example.com"
    // without being a subdomain of it, so a plain comparison of endings would wrongly match.
    Case const cases[] = {
        {"https://a.example.com/f.zip", "wildcard", "a.example.com"}, // "*." sorts before "example.com"
        {"http://example.com:8080/f.zip", "wildcard", "example.com"}, // both cover the apex
        {"https://badexample.com/f.zip", std::nullopt, ""},
        {"not a url", std::nullopt, ""},
    };
    for (auto const& c : cases) {
        auto const found = find(c.url);
        ASSERT_EQ(found.has_value(), c.user.has_value()) << c.url;
        if (found) {
            EXPECT_EQ(found->username, *c.user) << c.url;
            EXPECT_EQ(found->password, "secret of " + *c.user) << c.url;
            EXPECT_EQ(found->host, c.host) << "the login is sent only to the host it was chosen for";
        }
    }
    // The stamp is written by a task of its own, which each run() lets go on.
    auto stamped = false;
    // Stops at the first stamp seen and gives up after 100 reads, so a stamp that is never written
    // fails the test instead of hanging it.
    for (auto i = 0; i < 100 && !stamped; ++i) {
        stamped = last_use(wildcard.id).has_value();
    }
    EXPECT_TRUE(stamped);
    // This login also covered the second URL but was not the one chosen, and a mere match must
    // leave no stamp.
    EXPECT_FALSE(last_use(apex.id));
    EXPECT_FALSE(last_use(disabled.id));
}

TEST_F(CredentialLookup, LoginsThatCannotBeReadGiveNoneAndAWarning)
{
    auto capture = LogCapture{"warn"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    save("example.com", "apex");
    // Goes past the storage functions to plant an id that can't be parsed. The statement needs no
    // WHERE, as the row saved above is the only one.
    auto const broken = run(core::CoreParts::of(*core_).persistence.run([](storage::Connection& connection) {
        return connection.execute("UPDATE site_credentials SET id = 'not-an-id'");
    }));
    ASSERT_TRUE(broken);

    // The caller sees the same answer as for a URL without a login; only the log tells the two
    // apart.
    EXPECT_EQ(find("https://example.com/f.zip"), std::nullopt);
    auto const lines = capture.lines_without_time();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("WARN"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("corvantile_core: Failed to look up credentials for URL: Unknown error: "),
              std::string::npos)
        << "the error's text, not the URL: " << lines[0];
}

} // namespace

} // namespace corvantile::test
