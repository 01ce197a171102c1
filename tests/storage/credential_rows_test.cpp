#include "core/storage/credential_matching.hpp"
#include "core/storage/credential_rows.hpp"
#include "core/storage/persistence.hpp"

#include "tests/storage/database_fixture.hpp"
#include "tests/support/manual_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using types::SiteCredential;

SiteCredential login(std::string domain, std::string protocol = "any")
{
    return SiteCredential{
        .id = types::new_uuid_v4(),
        .domain = std::move(domain),
        .protocol = std::move(protocol),
        .username = "ada",
        .password = "correct horse",
        .enabled = true,
        .created_at = time_of("2025-02-01T09:30:00.250Z"),
        .last_used_at = std::nullopt,
        .notes = std::nullopt,
    };
}

class CredentialRows : public DatabaseTest
{
protected:
    void SetUp() override { persistence_.emplace(open_database(options_with(&clock_))); }

    [[nodiscard]] storage::Persistence const& db() const { return *persistence_; }
    [[nodiscard]] std::vector<SiteCredential> list() { return run(storage::list_credentials(db())).value(); }
    SiteCredential save(SiteCredential credential)
    {
        return run(storage::save_site_credential(db(), std::move(credential))).value();
    }

    ManualClock clock_{std::chrono::sys_days{std::chrono::year{2025} / 7 / 14} + std::chrono::hours{6}};
    std::optional<storage::Persistence> persistence_;
};

TEST_F(CredentialRows, SavingAnExistingLoginKeepsItsCreationTimeAndReplacesTheRest)
{
    auto first = login("example.com");
    first.last_used_at = time_of("2025-03-01T00:00:00Z");
    first.notes = "work";
    save(first);
    auto second = first;
    second.domain = "files.example.com";
    second.protocol = "https";
    second.username = "grace";
    second.password = "battery staple";
    second.enabled = false;
    second.created_at = time_of("2031-01-01T00:00:00Z");
    second.last_used_at.reset();
    second.notes.reset();

    EXPECT_EQ(save(second), second); // the record comes back as it was sent

    auto expected = second;
    expected.created_at = first.created_at;
    EXPECT_EQ(list(), std::vector<SiteCredential>{expected});
    EXPECT_EQ(query_value("SELECT created_at || '|' || enabled || '|' || ifnull(last_used_at, 'NULL') FROM "
                          "site_credentials"),
              "2025-02-01T09:30:00.250+00:00|0|NULL");
}

TEST_F(CredentialRows, TheListIsOrderedByDomainBytesAndTheFirstMatchWins)
{
    for (auto const* domain : {"x.example.com", "example.com", "a.example.com", "B.org", "*.b.org", "1.net"}) {
        save(login(domain));
    }

    auto const listed = list();
    auto domains = std::vector<std::string>{};
    std::transform(listed.begin(), listed.end(), std::back_inserter(domains),
                   [](SiteCredential const& c) { return c.domain; });
    EXPECT_EQ(domains,
              (std::vector<std::string>{"*.b.org", "1.net", "B.org", "a.example.com", "example.com", "x.example.com"}));

    auto const first_match = [&](std::string const& url) {
        auto const found = std::find_if(listed.begin(), listed.end(), [&](SiteCredential const& c) {
            return storage::site_credential_matches(c, url);
        });
        return found == listed.end() ? std::string{"none"} : found->domain;
    };
    EXPECT_EQ(first_match("https://a.example.com/f"), "a.example.com");
    EXPECT_EQ(first_match("https://x.example.com/f"), "example.com");
    EXPECT_EQ(first_match("http://cdn.b.org/f"), "*.b.org");
    EXPECT_EQ(first_match("http://example.net/f"), "none");
}

TEST_F(CredentialRows, TouchingSetsTheLastUseAndDeletingRemovesOnlyThatLogin)
{
    auto const kept = save(login("example.com"));
    auto const gone = save(login("example.org"));

    run(storage::touch_site_credential(db(), kept.id)).value();
    run(storage::touch_site_credential(db(), types::new_uuid_v4())).value();
    run(storage::delete_site_credential(db(), gone.id)).value();
    run(storage::delete_site_credential(db(), gone.id)).value();

    auto expected = kept;
    expected.last_used_at = types::UtcTime::from_sys(clock_.utc_now());
    EXPECT_EQ(list(), std::vector<SiteCredential>{expected});
    EXPECT_EQ(query_value("SELECT last_used_at FROM site_credentials"), "2025-07-14T06:00:00+00:00");
}

TEST_F(CredentialRows, ALastUseThatDoesNotReadIsAbsentButABadCreationTimeFailsTheList)
{
    auto const saved = save(login("example.com"));
    execute("UPDATE site_credentials SET last_used_at = '2025-01-01 10:00:00'");
    EXPECT_EQ(list(), std::vector<SiteCredential>{saved});

    execute("UPDATE site_credentials SET created_at = '2025-01-01 10:00:00'");
    auto const failed = run(storage::list_credentials(db()));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), types::CoreError{types::CoreError::Unknown{
                                  types::parse_utc_time("2025-01-01 10:00:00").error().message}});
}

} // namespace
} // namespace corvantile::test
