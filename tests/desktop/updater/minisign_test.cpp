/*
 * Checks public key parsing, signature verification, the version token and file digests against
 * keys and signatures made by the minisign tool while the test runs. Verification takes a digest
 * rather than a file and, on success, yields the trusted comment, which is then searched for the
 * expected version. Tables pair each altered input with a fragment of the error it must cause.
 */
#include "apps/desktop/program/updater/minisign.hpp"

#include "tests/desktop/updater/minisign_signer.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace corvantile::test {
namespace {

using updater::decode_public_key_setting;
using updater::digest_of;
using updater::digest_of_file;
using updater::parse_public_key_file;
using updater::require_version_token;
using updater::verify_signature;

// The key folder and the package path are derived from the sandbox, so it has to be declared
// first. SetUp then writes the package bytes to disk, because the signer needs a file while the
// digests are taken from the bytes in memory.
class MinisignTest : public ::testing::Test
{
protected:
    Sandbox sandbox_;
    MinisignSigner signer_{sandbox_ / "keys"};
    std::filesystem::path package_ = sandbox_ / "package.tar.gz";
    std::string package_bytes_ = random_bytes(200'000, 7);

    void SetUp() override { write_file(package_, package_bytes_); }
};

TEST_F(MinisignTest, KeyFileAndBuildSettingTable)
{
    auto const file = signer_.public_key_file();
    auto const key = parse_public_key_file(file);
    ASSERT_TRUE(key) << key.error().message;
    auto const from_setting = decode_public_key_setting(base64_of(file));
    ASSERT_TRUE(from_setting) << from_setting.error().message;
    // The same key must come out whether it is read from the file text or from the Base64 setting
    // that wraps that text.
    EXPECT_EQ(from_setting->key_id, key->key_id);
    EXPECT_EQ(from_setting->public_key, key->public_key);

    // Dropping everything up to the first newline removes the comment line and leaves only the key
    // line, which is not acceptable as a key file on its own.
    auto const key_line = file.substr(file.find('\n') + 1);
    struct Case
    {
        char const* name;
        std::string text;
        char const* error;
    };
    Case const cases[] = {
        {"the key line alone", key_line, "not a minisign public key file"},
        {"a key line that is not Base64", "untrusted comment: k\n!!!!\n", "not the Base64"},
        {"a key line too short", "untrusted comment: k\nRWQAAAAA\n", "not the Base64"},
        {"an empty file", "", "not a minisign public key file"},
    };
    for (auto const& c : cases) {
        auto const parsed = parse_public_key_file(c.text);
        ASSERT_FALSE(parsed) << c.name;
        EXPECT_NE(parsed.error().message.find(c.error), std::string::npos) << c.name << ": " << parsed.error().message;
    }
    auto const not_base64 = decode_public_key_setting("not base64!");
    ASSERT_FALSE(not_base64);
    EXPECT_EQ(not_base64.error().message, "The update key setting is not Base64");
    EXPECT_FALSE(decode_public_key_setting(base64_of(key_line))) << "the setting is the whole file";
}

// Each fixture is made by minisign now; `error` empty means the signature is accepted for version 1.1.0.
TEST_F(MinisignTest, VerificationTable)
{
    auto const key = parse_public_key_file(signer_.public_key_file()).value();
    auto const other_signer = MinisignSigner{sandbox_ / "other-keys"};
    auto const good = signer_.sign(package_, "version:1.1.0 released 2026-12-14");

    struct Case
    {
        char const* name;
        // A function rather than a string, so a case that needs its own signature runs minisign
        // only when its turn comes.
        std::function<std::string()> signature;
        std::string package;
        char const* error;
    };
    // The replacement has the same length and touches nothing but the trusted comment. That
    // comment is itself covered by a signature in the minisign format, so the change must be
    // noticed although the package is intact.
    auto edit_comment = [&] {
        auto text = good;
        text.replace(text.find("1.1.0"), 5, "1.2.0");
        return text;
    };
    auto flipped = package_bytes_;
    // One bit changes in the middle of the package and the length stays the same, so only the
    // digest differs.
    flipped[100'000] = static_cast<char>(flipped[100'000] ^ 0x01);
    // The untrusted comment is not signed, so replacing the first line must not matter. Version
    // 1.1.0-rc.1 begins with 1.1.0, which rules out a plain prefix match on the token. The
    // truncated case searches from the end because "trusted comment" also occurs inside "untrusted
    // comment" on the first line.
    Case const cases[] = {
        {"good", [&] { return good; }, package_bytes_, ""},
        {"good with another untrusted comment",
         [&] { return "untrusted comment: anything at all" + good.substr(good.find('\n')); }, package_bytes_, ""},
        {"legacy", [&] { return signer_.sign(package_, "version:1.1.0", {"-l"}); }, package_bytes_, "legacy form"},
        {"wrong key", [&] { return other_signer.sign(package_, "version:1.1.0"); }, package_bytes_, "another key"},
        {"flipped byte", [&] { return good; }, flipped, "does not match the file"},
        {"edited comment", edit_comment, package_bytes_, "trusted comment was changed"},
        {"wrong version token", [&] { return signer_.sign(package_, "version:1.0.0"); }, package_bytes_,
         "does not name version 1.1.0"},
        {"a longer version is another version", [&] { return signer_.sign(package_, "version:1.1.0-rc.1"); },
         package_bytes_, "does not name version 1.1.0"},
        {"no signature", [] { return std::string{}; }, package_bytes_, "The signature is missing"},
        {"truncated", [&] { return good.substr(0, good.rfind("trusted comment")); }, package_bytes_,
         "not a minisign signature file"},
    };
    for (auto const& c : cases) {
        auto const verified = verify_signature(key, digest_of(c.package), c.signature());
        // The version is looked at only after the signature holds, since the comment is not to be
        // believed before that. A failure at either step ends up in the same outcome, so one
        // column of errors serves both.
        auto const outcome = verified ? require_version_token(*verified, "1.1.0") : verified.error();
        if (*c.error == '\0') {
            EXPECT_TRUE(outcome) << c.name << ": " << outcome.error().message;
        } else {
            ASSERT_FALSE(outcome) << c.name;
            EXPECT_NE(outcome.error().message.find(c.error), std::string::npos)
                << c.name << ": " << outcome.error().message;
        }
    }
    EXPECT_EQ(verify_signature(key, digest_of(package_bytes_), good).value(), "version:1.1.0 released 2026-12-14");
}

TEST_F(MinisignTest, AFileIsDigestedAsItsBytesAre)
{
    EXPECT_EQ(digest_of_file(package_).value(), digest_of(package_bytes_));
    EXPECT_FALSE(digest_of_file(sandbox_ / "missing"));
}

} // namespace
} // namespace corvantile::test
