#include "types/site_credential_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvantile::test {
namespace {

using nlohmann::json;
using types::SiteCredential;

json login()
{
    return json{{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
                {"domain", "*.example.com"},
                {"username", "ada"},
                {"password", "p\u00e4ss \"1\""},
                {"created_at", "2025-01-01T10:00:00.250+02:00"}};
}

json login_with(json const& changes)
{
    auto value = login();
    for (auto const& [key, change] : changes.items()) {
        if (change.is_discarded()) {
            value.erase(key);
        } else {
            value[key] = change;
        }
    }
    return value;
}

json const Absent = json(json::value_t::discarded);

TEST(SiteCredentialJson, ReadsDefaultsAndWritesNineKeysInOrder)
{
    auto const read = types::site_credential_from_json(login());
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->protocol, "any");
    EXPECT_TRUE(read->enabled);
    EXPECT_FALSE(read->last_used_at || read->notes);
    EXPECT_EQ(types::site_credential_to_json(*read),
              R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","domain":"*.example.com","protocol":"any",)"
              R"("username":"ada","password":"päss \"1\"","enabled":true,"created_at":"2025-01-01T08:00:00.250Z",)"
              R"("last_used_at":null,"notes":null})");

    auto const full = types::site_credential_from_json(login_with({{"protocol", "HTTPS"},
                                                                   {"enabled", false},
                                                                   {"last_used_at", "2025-02-01T00:00:00Z"},
                                                                   {"notes", "work"},
                                                                   {"extra", true}}));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->protocol, "HTTPS");
    EXPECT_FALSE(full->enabled);
    EXPECT_EQ(json::parse(types::site_credential_to_json(*full)).at("last_used_at"), "2025-02-01T00:00:00Z");
    EXPECT_EQ(types::site_credential_from_json(json::parse(types::site_credential_to_json(*full))).value(), *full);
}

struct RejectCase
{
    json changes;
    char const* message;
};

TEST(SiteCredentialJson, RefusesBadValues)
{
    auto const cases = std::vector<RejectCase>{
        {{{"enabled", 1}}, "invalid type: integer `1`, expected a boolean"},
        {{{"enabled", nullptr}}, "invalid type: null, expected a boolean"},
        {{{"id", "work-login"}},
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `w` at 1"},
        {{{"id", "0f8fad5b"}}, "UUID parsing failed: invalid length: expected length 32 for simple format, found 8"},
        {{{"id", 7}}, "invalid type: integer `7`, expected a UUID string"},
        {{{"domain", nullptr}}, "invalid type: null, expected a string"},
        {{{"created_at", "2025-01-01 10:00:00"}}, "premature end of input"},
        {{{"created_at", Absent}}, "missing field `created_at`"},
        {{{"id", Absent}, {"password", Absent}}, "missing field `id`"},
    };
    for (auto const& [changes, message] : cases) {
        auto const read = types::site_credential_from_json(login_with(changes));
        ASSERT_FALSE(read.has_value()) << changes.dump();
        EXPECT_EQ(read.error().message, message) << changes.dump();
    }
    EXPECT_EQ(types::site_credential_from_json("login").error().message,
              R"(invalid type: string "login", expected struct SiteCredential)");
}

} // namespace
} // namespace corvantile::test
