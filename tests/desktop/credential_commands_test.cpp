/*
 * Drives the credential commands through the JSON call interface and compares both the replies and
 * what a later listing returns. Tests build a minimal login, vary single fields, send it, and read
 * the stored rows back with listed(). The two views are checked separately because a reply can
 * differ from the row, as it does after an update.
 */
#include "tests/desktop/core_commands_fixture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using desktop::host::failure_reply;
using desktop::host::success_reply;

auto constexpr LoginId = "0b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f";

class CredentialCommands : public CoreCommandsFixture
{
protected:
    // Leaves out protocol, enabled, last_used_at and notes, so adding it also exercises the
    // defaults: "any", true, null and null. The nested braces become a JSON object because every
    // element is a pair that starts with a string.
    static nlohmann::json login(std::string const& id, std::string const& domain)
    {
        return {{"id", id},
                {"domain", domain},
                {"username", "ana"},
                {"password", "secret"},
                {"created_at", "2024-05-01T09:30:00Z"}};
    }

    // Uses EXPECT because an ASSERT cannot return from a function with a result. After a failed
    // call, the reply text is still parsed.
    nlohmann::json listed()
    {
        auto const reply = call("get_credentials", nlohmann::json::object());
        EXPECT_TRUE(reply.ok) << reply.text;
        return nlohmann::json::parse(reply.text);
    }

    std::vector<std::string> listed_domains()
    {
        auto domains = std::vector<std::string>{};
        for (auto const& credential : listed()) {
            domains.push_back(credential["domain"]);
        }
        return domains;
    }
};

// The logins are added as b, a, A and must come back as A, a, b: upper case sorts first by byte
// value, which a case-blind order would not guarantee.
TEST_F(CredentialCommands, AMinimalLoginIsSavedWithTheReadersDefaultsAndListedInByteOrder)
{
    EXPECT_EQ(call("get_credentials", nlohmann::json::object()), success_reply("[]"));
    EXPECT_EQ(call("add_credential", {{"credential", login(LoginId, "b.example")}}),
              success_reply(R"({"id":"0b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f","domain":"b.example","protocol":"any",)"
                            R"("username":"ana","password":"secret","enabled":true,)"
                            R"("created_at":"2024-05-01T09:30:00Z","last_used_at":null,"notes":null})"));
    ASSERT_TRUE(
        call("add_credential", {{"credential", login("1b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f", "a.example")}}).ok);
    ASSERT_TRUE(
        call("add_credential", {{"credential", login("2b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f", "A.example")}}).ok);

    EXPECT_EQ(listed_domains(), (std::vector<std::string>{"A.example", "a.example", "b.example"}));
    // Index 2 is b.example, the first login added.
    EXPECT_EQ(listed()[2]["password"], "secret") << "read back opened";
}

// The reply echoes the 2025 creation time that was sent, while the listing still shows the 2024
// one from the first save.
TEST_F(CredentialCommands, AnUpdateAnswersWhatWasSentWhileTheRowKeepsItsCreationTime)
{
    auto original = login(LoginId, "files.example.com");
    original["last_used_at"] = "2024-06-01T10:00:00+02:00";
    ASSERT_TRUE(call("add_credential", {{"credential", original}}).ok);

    auto changed = login(LoginId, "files.example.com");
    changed["created_at"] = "2025-01-01T00:00:00Z";
    changed["last_used_at"] = nullptr;
    changed["password"] = "new secret";
    auto const reply = call("update_credential", {{"credential", changed}});
    ASSERT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(nlohmann::json::parse(reply.text)["created_at"], "2025-01-01T00:00:00Z");

    auto const stored = listed();
    // Stops the test here if the count is wrong, before stored[0] is used.
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0]["created_at"], "2024-05-01T09:30:00Z");
    EXPECT_TRUE(stored[0]["last_used_at"].is_null()) << "a null last use clears it";
    EXPECT_EQ(stored[0]["password"], "new secret");

    auto const created =
        call("update_credential", {{"credential", login("3b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f", "x")}});
    EXPECT_TRUE(created.ok) << "an unknown id is created";
    EXPECT_EQ(listed().size(), 2U);
}

// Upper case, braces, bare digits and the URN prefix all name one id. Each round adds the login
// again, so every form has a row to delete.
TEST_F(CredentialCommands, AnyTextualFormOfTheIdDeletesTheSameLogin)
{
    for (auto const* form : {"0B6C1F9E-2D3A-4C5B-8E7F-9A1B2C3D4E5F", "{0b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f}",
                             "0b6c1f9e2d3a4c5b8e7f9a1b2c3d4e5f", "urn:uuid:0b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f"}) {
        SCOPED_TRACE(form);
        ASSERT_TRUE(call("add_credential", {{"credential", login(LoginId, "files.example.com")}}).ok);
        EXPECT_EQ(call("delete_credential", {{"id", form}}), null_reply());
        EXPECT_EQ(listed(), nlohmann::json::array());
    }
    ASSERT_TRUE(call("add_credential", {{"credential", login(LoginId, "files.example.com")}}).ok);
    EXPECT_EQ(call("delete_credential", {{"id", "1b6c1f9e-2d3a-4c5b-8e7f-9a1b2c3d4e5f"}}), null_reply())
        << "no such login is no error";
    // Text that is no id is an error, unlike a valid id without a login. The count in the message
    // is the length of "abc", 3.
    EXPECT_EQ(call("delete_credential", {{"id", "abc"}}),
              failure_reply("invalid length: expected length 32 for simple format, found 3"));
    EXPECT_EQ(listed().size(), 1U);
}

TEST_F(CredentialCommands, RefusedLoginsNameTheirFirstFault)
{
    // Takes a full login and erases the named keys, so nothing but those fields can cause the
    // refusal.
    auto const without = [](std::initializer_list<char const*> keys) {
        auto record = login(LoginId, "files.example.com");
        for (auto const* key : keys) {
            record.erase(key);
        }
        return record;
    };
    auto const refusal = [](std::string const& reason) {
        return failure_reply("invalid args `credential` for command `add_credential`: " + reason);
    };
    EXPECT_EQ(call("add_credential", {{"credential", without({"created_at"})}}), refusal("missing field `created_at`"));
    // With two fields missing, only domain is reported.
    EXPECT_EQ(call("add_credential", {{"credential", without({"domain", "username"})}}),
              refusal("missing field `domain`"));
    auto bad_id = login("abc", "files.example.com");
    auto const reply = call("add_credential", {{"credential", bad_id}});
    // Only the fixed start of the parser's message is checked, not its details.
    EXPECT_NE(reply.text.find("UUID parsing failed: "), std::string::npos) << reply.text;
    // None of the refused calls left a row behind.
    EXPECT_EQ(listed(), nlohmann::json::array());
}

} // namespace
} // namespace corvantile::test
