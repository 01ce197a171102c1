/*
 * Checks how the two update settings, an endpoint and a Base64 key, are turned into usable
 * settings or one exact error message. The main test first proves that a good pair is read
 * correctly, then spoils one setting or leaves some empty in a table of refusals, and ends with
 * unusual addresses that must still pass. A second test looks at the settings compiled into the
 * build and applies only when none were configured.
 */
#include "apps/desktop/program/updater/update_settings.hpp"

#include "tests/desktop/updater/minisign_signer.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvantile::test {
namespace {

using updater::NotConfiguredMessage;
using updater::update_settings_from;

auto constexpr GoodEndpoint = "https://updates.example/stable/update.json";
// A key line is the Base64 of 42 bytes: 56 digits.
auto constexpr KeyLineDigits = std::size_t{56};

TEST(UpdateSettingsTest, ReadingTable)
{
    // A freshly made key pair supplies the key, so no key is stored in the test. The setting is
    // the Base64 of the whole public key file, comment line included.
    auto const sandbox = Sandbox{};
    auto const file = MinisignSigner{sandbox / "keys"}.public_key_file();
    auto const good_key = base64_of(file);

    // The good pair has to pass before the table means anything, since most rows replace just one
    // half of it. The assertion also guards the dereferences below.
    auto const settings = update_settings_from(GoodEndpoint, good_key);
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(settings->endpoint, GoodEndpoint);
    // Parsing the file directly gives the expected key by a second route, without the outer Base64
    // layer.
    auto const expected_key = updater::parse_public_key_file(file).value();
    EXPECT_EQ(settings->key.key_id, expected_key.key_id);
    EXPECT_EQ(settings->key.public_key, expected_key.public_key);

    struct Case
    {
        char const* name;
        std::string endpoint;
        std::string key;
        std::string error; // the whole message
    };
    // The address is quoted exactly as given, with no trimming or escaping, so the rows with a
    // leading space or a tab expect that character in the message.
    auto const bad_endpoint = [](std::string const& endpoint) {
        return "The update endpoint \"" + endpoint + "\" is not an https address ending in /update.json";
    };
    // The key line is the file's second line: skip past the first newline and take 56 digits. The
    // trailing newline is left out, so the rows add their own.
    auto const key_line = file.substr(file.find('\n') + 1, KeyLineDigits);
    // The key can fail at three depths, each with its own message: the setting is not Base64, the
    // decoded text is not shaped like a key file, or its key line does not decode to an Ed25519
    // key.
    auto const not_a_key_file =
        std::string{"The update key is not a minisign public key file (an untrusted comment line and a key line)"};
    auto const not_a_key_line =
        std::string{"The update key's key line is not the Base64 of a minisign Ed25519 public key"};
    auto const not_base64 = std::string{"The update key setting is not Base64"};
    // A malformed setting is reported ahead of a missing one: an empty key with an http endpoint
    // blames the endpoint, and an empty endpoint with "not base64!" blames the key. The short key
    // line keeps 52 of 56 digits, which is still valid Base64 but gives 39 bytes instead of 42, so
    // it is the length that fails.
    Case const cases[] = {
        {"both empty", "", "", std::string{NotConfiguredMessage}},
        {"no endpoint", "", good_key, std::string{NotConfiguredMessage}},
        {"no key", GoodEndpoint, "", std::string{NotConfiguredMessage}},
        {"no key and a bad endpoint", "http://u.example/update.json", "", bad_endpoint("http://u.example/update.json")},
        {"no endpoint and a bad key", "", "not base64!", not_base64},
        {"http", "http://updates.example/update.json", good_key, bad_endpoint("http://updates.example/update.json")},
        {"another name", "https://u.example/updates.json", good_key, bad_endpoint("https://u.example/updates.json")},
        {"a query", "https://u.example/update.json?x", good_key, bad_endpoint("https://u.example/update.json?x")},
        {"an empty query", "https://u.example/update.json?", good_key, bad_endpoint("https://u.example/update.json?")},
        {"a fragment", "https://u.example/update.json#a", good_key, bad_endpoint("https://u.example/update.json#a")},
        {"no host", "https:///update.json", good_key, bad_endpoint("https:///update.json")},
        {"not a URL", "update.json", good_key, bad_endpoint("update.json")},
        {"a space in the path", "https://u.example/a b/update.json", good_key,
         bad_endpoint("https://u.example/a b/update.json")},
        {"a leading space", " https://u.example/update.json", good_key, bad_endpoint(" https://u.example/update.json")},
        {"a tab in the host", "https://u.ex\tample/update.json", good_key,
         bad_endpoint("https://u.ex\tample/update.json")},
        {"backslashes", "https:\\\\u.example\\update.json", good_key, bad_endpoint("https:\\\\u.example\\update.json")},
        {"a quote", "https://u.example/\"/update.json", good_key, bad_endpoint("https://u.example/\"/update.json")},
        {"a key that is not Base64", GoodEndpoint, "not base64!", not_base64},
        {"a key without its padding", GoodEndpoint, good_key.substr(0, good_key.find_last_not_of('=') + 1), not_base64},
        {"the key file itself", GoodEndpoint, file, not_base64},
        {"the key line alone", GoodEndpoint, base64_of(key_line + "\n"), not_a_key_file},
        {"no comment line", GoodEndpoint, base64_of("comment: x\n" + key_line + "\n"), not_a_key_file},
        {"a short key line", GoodEndpoint, base64_of("untrusted comment: x\n" + key_line.substr(0, 52) + "\n"),
         not_a_key_line},
        // The right length, but its bytes begin "ED" (a signature's algorithm) instead of "Ed".
        {"an ED key line", GoodEndpoint, base64_of("untrusted comment: x\n" + base64_of("ED" + std::string(40, '0'))),
         not_a_key_line},
    };
    for (auto const& c : cases) {
        auto const read = update_settings_from(c.endpoint, c.key);
        // Stops at the first row that is wrongly accepted, because a successful result has no
        // error to read on the next line.
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().message, c.error) << c.name;
    }

    // Good addresses the build and the program both take.
    for (auto const* endpoint : {"https://u.example/update.json", "https://user@u.example:8443/a/b/update.json",
                                 "https://[::1]/update.json", "https://127.0.0.1/stable/update.json"}) {
        // User info, a port, a deeper path and IP literals, IPv6 in brackets included, are all
        // allowed as long as the scheme is https and the path ends in /update.json.
        EXPECT_TRUE(update_settings_from(endpoint, good_key)) << endpoint;
    }
}

TEST(UpdateSettingsTest, ThisBuildWithoutSettingsAnswersNotConfigured)
{
#if CV_UPDATES_CONFIGURED
    GTEST_SKIP() << "this build was configured with an update channel";
#else
    auto const& settings = updater::this_build_update_settings();
    ASSERT_FALSE(settings);
    // The text is spelled out here, while the table compares against NotConfiguredMessage itself,
    // so a change of wording shows up in this test and not in the table.
    EXPECT_EQ(settings.error().message, "Updates are not configured in this build");
#endif
}

} // namespace
} // namespace corvantile::test
