#include "apps/desktop/host/updater/update_settings.hpp"

#include "tests/desktop/updater/minisign_signer.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvantile::test {
namespace {

using updater::NotConfiguredMessage;
using updater::update_settings_from;

auto constexpr GoodEndpoint = "https://updates.example/stable/update.json";

TEST(UpdateSettingsTest, ReadingTable)
{
    auto const sandbox = Sandbox{};
    auto const file = MinisignSigner{sandbox / "keys"}.public_key_file();
    auto const good_key = base64_of(file);

    auto const settings = update_settings_from(GoodEndpoint, good_key);
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(settings->endpoint, GoodEndpoint);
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
    auto const bad_endpoint = [](std::string const& endpoint) {
        return "The update endpoint \"" + endpoint + "\" is not an https address ending in /update.json";
    };
    Case const cases[] = {
        {"both empty", "", "", std::string{NotConfiguredMessage}},
        {"no endpoint", "", good_key, std::string{NotConfiguredMessage}},
        {"no key", GoodEndpoint, "", std::string{NotConfiguredMessage}},
        {"http", "http://updates.example/update.json", good_key, bad_endpoint("http://updates.example/update.json")},
        {"another name", "https://u.example/updates.json", good_key, bad_endpoint("https://u.example/updates.json")},
        {"a query", "https://u.example/update.json?x", good_key, bad_endpoint("https://u.example/update.json?x")},
        {"not a URL", "update.json", good_key, bad_endpoint("update.json")},
        {"a key that is not Base64", GoodEndpoint, "not base64!", "The update key setting is not Base64"},
        {"the key file itself", GoodEndpoint, file, "The update key setting is not Base64"},
        {"the key line alone", GoodEndpoint, base64_of(file.substr(file.find('\n') + 1)),
         "The update key is not a minisign public key file (an untrusted comment line and a key line)"},
    };
    for (auto const& c : cases) {
        auto const read = update_settings_from(c.endpoint, c.key);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().message, c.error) << c.name;
    }
}

TEST(UpdateSettingsTest, ThisBuildWithoutSettingsAnswersNotConfigured)
{
#if CV_UPDATES_CONFIGURED
    GTEST_SKIP() << "this build was configured with an update channel";
#else
    auto const& settings = updater::this_build_update_settings();
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().message, "Updates are not configured in this build");
#endif
}

} // namespace
} // namespace corvantile::test
