/*
 * Exercises read_manifest and verify_package against signatures that a real minisign run makes
 * during the test. A JSON manifest is built, serialised and signed, and the exact text and its
 * signature then go to read_manifest. Tables change one thing at a time and name the error
 * expected, with an empty error meaning success. The package tests write bytes to a file and pair
 * it with a manifest filled in by hand, so they do not depend on manifest decoding.
 */
#include "apps/desktop/program/updater/manifest.hpp"

#include "tests/desktop/updater/minisign_signer.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace corvantile::test {
namespace {

using Json = nlohmann::json;
using updater::parse_public_key_file;
using updater::read_manifest;
using updater::UpdateManifest;
using updater::verify_package;

// The members build on one another and are initialised in the order they are declared: the key
// folder lies inside the sandbox, and the public key is parsed from the file the signer has just
// made. Reordering them would use a member before it exists.
class ManifestTest : public ::testing::Test
{
protected:
    Sandbox sandbox_;
    MinisignSigner signer_{sandbox_ / "keys"};
    updater::MinisignKey key_ = parse_public_key_file(signer_.public_key_file()).value();

    // The signature text minisign makes for `bytes`.
    [[nodiscard]] std::string sign_bytes(std::string const& bytes, std::string const& comment = "update manifest")
    {
        // minisign signs files, not strings, so the bytes go through a scratch file. Every call
        // reuses the same name, which is fine because the signature comes back as text and does
        // not refer to the file afterwards.
        auto const file = sandbox_ / "signed";
        write_file(file, bytes);
        return signer_.sign(file, comment);
    }

    // A complete manifest that the tests edit to get their variants. The package signature in it
    // is only a piece of text: decoding has to carry it through unchanged, while checking it
    // against a package is the work of verify_package.
    [[nodiscard]] static Json manifest_json()
    {
        return Json{{"version", "1.1.0"},
                    {"released_at", "2026-12-14T12:00:00Z"},
                    {"notes", "Faster queues."},
                    {"packages",
                     {{"linux-x86_64",
                       {{"url", "https://corvantile.example/releases/1.1.0/linux-x86_64.tar.gz"},
                        {"size", 1234},
                        {"signature", "untrusted comment: x\n"}}}}}};
    }
};

TEST_F(ManifestTest, ASignedManifestIsDecoded)
{
    auto const text = manifest_json().dump();
    auto const manifest = read_manifest(key_, text, sign_bytes(text));
    ASSERT_TRUE(manifest) << manifest.error().message;
    // The version is wanted both as written and parsed, and the time is compared after formatting
    // it back to text.
    EXPECT_EQ(manifest->version_text, "1.1.0");
    EXPECT_EQ(manifest->version, *updater::Semver::parse("1.1.0"));
    EXPECT_EQ(types::format_utc_time(manifest->released_at), "2026-12-14T12:00:00Z");
    EXPECT_EQ(manifest->notes, "Faster queues.");
    EXPECT_EQ(manifest->package.url, "https://corvantile.example/releases/1.1.0/linux-x86_64.tar.gz");
    EXPECT_EQ(manifest->package.size, 1234U);
    EXPECT_EQ(manifest->package.signature, "untrusted comment: x\n");
}

// The signature is checked before the JSON is read, over the exact bytes, and the size cap comes first of all.
TEST_F(ManifestTest, SignatureAndSizeTable)
{
    auto const text = manifest_json().dump();
    auto const good = sign_bytes(text);
    // The second key pair signs a copy of the very same bytes, so the key is the only difference
    // in the "another key" case.
    auto const other_key = MinisignSigner{sandbox_ / "other-keys"};
    auto const other_file = sandbox_ / "other";
    write_file(other_file, text);

    auto padded = manifest_json();
    // Emptying the notes first measures everything except their content. Each plain letter then
    // adds exactly one byte to the dump, so the room left is the length the notes need. With a
    // limit of 65536 bytes and an empty-notes dump of 300, room would be 65236, and one more
    // letter goes over.
    padded["notes"] = "";
    auto const room = updater::ManifestLimitBytes - padded.dump().size();
    padded["notes"] = std::string(room, 'n');
    auto const at_limit = padded.dump();
    padded["notes"] = std::string(room + 1, 'n');
    auto const over_limit = padded.dump();
    ASSERT_EQ(at_limit.size(), updater::ManifestLimitBytes);

    struct Case
    {
        char const* name;
        std::string manifest;
        std::string signature;
        char const* error;
    };
    // Both oversize candidates carry valid signatures, so size alone separates them. The edited
    // manifest only gains a space before its closing brace: it is still the same JSON value, and
    // only a check over the raw bytes can notice. The text that is not JSON must fail with the
    // signature error, which shows that parsing was never reached.
    Case const cases[] = {
        {"exactly 64 KiB", at_limit, sign_bytes(at_limit), ""},
        {"one byte over", over_limit, sign_bytes(over_limit), "The update manifest is larger than 64 KiB"},
        {"edited manifest", text.substr(0, text.size() - 1) + " }", good,
         "The update manifest was refused: The signature does not match the file"},
        {"no signature", text, "", "The update manifest was refused: The signature is missing"},
        {"another key", text, other_key.sign(other_file, "update manifest"),
         "The update manifest was refused: The signature was made with another key"},
        {"unsigned garbage is not parsed", "{not json", good,
         "The update manifest was refused: The signature does not match the file"},
    };
    for (auto const& c : cases) {
        auto const manifest = read_manifest(key_, c.manifest, c.signature);
        // An empty error marks a case that must succeed. The message streamed into the check is
        // evaluated only when the check fails, so error() is not called on a good result.
        if (*c.error == '\0') {
            EXPECT_TRUE(manifest) << c.name << ": " << manifest.error().message;
        } else {
            // This has to stop the test rather than just record a failure, because the next line
            // reads the error, which exists only when the result failed.
            ASSERT_FALSE(manifest) << c.name;
            EXPECT_TRUE(manifest.error().message.starts_with(c.error)) << c.name << ": " << manifest.error().message;
        }
    }
}

TEST_F(ManifestTest, StrictDecodingTable)
{
    // The pointer reaches the nested package object in one step. The lambdas capture it by
    // reference, so it must outlive the table.
    auto const package = "/packages/linux-x86_64"_json_pointer;
    struct Case
    {
        char const* name;
        std::function<void(Json&)> edit;
        char const* error;
    };
    // Each edit breaks one rule of an otherwise valid manifest. Unknown members are refused at the
    // top level and inside a package alike. The last case leaves the linux-x86_64 package intact
    // and adds a malformed one for another platform, so the whole manifest is expected to fail
    // even though the entry for this platform is good.
    Case const cases[] = {
        {"not an object", [](Json& m) { m = Json::array(); }, "the manifest is not an object"},
        {"no version", [](Json& m) { m.erase("version"); }, "the manifest has no \"version\""},
        {"an unknown member", [](Json& m) { m["channel"] = "beta"; }, "the manifest has an unknown member \"channel\""},
        {"version not text", [](Json& m) { m["version"] = 110; }, "the manifest's \"version\" is not a string"},
        {"version not semver", [](Json& m) { m["version"] = "1.1"; }, "the version \"1.1\" is not a semantic version"},
        {"released_at not a time", [](Json& m) { m["released_at"] = "yesterday"; }, "released_at is not an RFC 3339"},
        {"notes not text", [](Json& m) { m["notes"] = nullptr; }, "the manifest's \"notes\" is not a string"},
        {"packages not an object", [](Json& m) { m["packages"] = Json::array(); }, "packages is not an object"},
        {"no package for this platform", [](Json& m) { m["packages"].erase("linux-x86_64"); },
         "it has no package for linux-x86_64"},
        {"http package URL", [&](Json& m) { m[package]["url"] = "http://corvantile.example/p.tar.gz"; },
         "the package \"linux-x86_64\"'s URL is not an https URL"},
        {"package URL not a URL", [&](Json& m) { m[package]["url"] = "p.tar.gz"; }, "is not an https URL"},
        {"size zero", [&](Json& m) { m[package]["size"] = 0; }, "size is not a positive whole number"},
        {"size negative", [&](Json& m) { m[package]["size"] = -5; }, "size is not a positive whole number"},
        {"size fractional", [&](Json& m) { m[package]["size"] = 1.5; }, "size is not a positive whole number"},
        {"size as text", [&](Json& m) { m[package]["size"] = "1234"; }, "size is not a positive whole number"},
        {"empty signature", [&](Json& m) { m[package]["signature"] = ""; }, "signature is empty"},
        {"a package member missing", [&](Json& m) { m[package].erase("signature"); },
         "the package \"linux-x86_64\" has no \"signature\""},
        {"a package member unknown", [&](Json& m) { m[package]["sha256"] = "00"; },
         "the package \"linux-x86_64\" has an unknown member \"sha256\""},
        {"another platform's package malformed", [](Json& m) { m["packages"]["linux-aarch64"] = Json::object(); },
         "the package \"linux-aarch64\" has no \"url\""},
    };
    for (auto const& c : cases) {
        // Every case starts from a fresh manifest, so edits do not add up.
        auto json = manifest_json();
        c.edit(json);
        auto const text = json.dump();
        // Signing happens after the edit, so the signature matches and the error can only come
        // from decoding.
        auto const manifest = read_manifest(key_, text, sign_bytes(text));
        ASSERT_FALSE(manifest) << c.name;
        // The common prefix must stand at the very start, while the expected text may appear
        // anywhere after it, since several cases give only the middle of a message.
        EXPECT_EQ(manifest.error().message.find("The update manifest is invalid: "), 0U) << c.name;
        EXPECT_NE(manifest.error().message.find(c.error), std::string::npos)
            << c.name << ": " << manifest.error().message;
    }
}

TEST_F(ManifestTest, PackageVerificationTable)
{
    auto const bytes = random_bytes(50'000, 3);
    auto const package = sandbox_ / "package.tar.gz";
    write_file(package, bytes);
    auto manifest = UpdateManifest{};
    manifest.version_text = "1.1.0";
    manifest.package.size = bytes.size();

    auto flipped = bytes;
    // Toggling one bit keeps the length at 50000 bytes, so the size check passes and the signature
    // check has to catch the change.
    flipped[0] = static_cast<char>(flipped[0] ^ 0x80);
    struct Case
    {
        char const* name;
        std::string file;
        std::uint64_t declared_size;
        std::string signature;
        char const* error;
    };
    // The larger file is signed correctly as it stands, so its 50001 bytes against the declared
    // 50000 are the only reason to refuse it. The replayed package also has a valid signature over
    // the right bytes, and just its trusted comment, naming 1.0.0, gives it away.
    Case const cases[] = {
        {"good", bytes, bytes.size(), sign_bytes(bytes, "version:1.1.0"), ""},
        {"larger than declared", bytes + "x", bytes.size(), sign_bytes(bytes + "x", "version:1.1.0"),
         "The update package has 50001 bytes, not the 50000 its manifest declares"},
        {"edited package", flipped, bytes.size(), sign_bytes(bytes, "version:1.1.0"),
         "The update package was refused: The signature does not match the file"},
        {"replayed older package", bytes, bytes.size(), sign_bytes(bytes, "version:1.0.0"),
         "The update package was refused: The package's trusted comment does not name version 1.1.0"},
        {"no signature", bytes, bytes.size(), "", "The update package was refused: The signature is missing"},
    };
    for (auto const& c : cases) {
        // The same path is rewritten for each case, so file, declared size and signature must all
        // be set together before verifying.
        write_file(package, c.file);
        manifest.package.size = c.declared_size;
        manifest.package.signature = c.signature;
        auto const verified = verify_package(key_, manifest, package);
        if (*c.error == '\0') {
            EXPECT_TRUE(verified) << c.name << ": " << verified.error().message;
        } else {
            ASSERT_FALSE(verified) << c.name;
            EXPECT_TRUE(verified.error().message.starts_with(c.error)) << c.name << ": " << verified.error().message;
        }
    }
    EXPECT_FALSE(verify_package(key_, manifest, sandbox_ / "missing.tar.gz"));
}

} // namespace
} // namespace corvantile::test
