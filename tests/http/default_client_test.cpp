#include "core/http/default_client.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using http::HeaderList;

TEST(DefaultClientTest, AddDefaultUserAgentReplacesAnEarlierValue)
{
    auto options = http::ClientOptions{};
    options.user_agent = "other/1.0";

    auto const with_default = http::add_default_user_agent(options);

    EXPECT_EQ(with_default.user_agent, std::string{http::DefaultUserAgent});
    EXPECT_EQ(http::DefaultUserAgent.size(), 117U);
    EXPECT_EQ(with_default.response_timeout, std::nullopt) << "time limits are not the user agent's business";
}

TEST(DefaultClientTest, MediaRequestHeadersKeepCookieFirstAndEmptyValues)
{
    struct Case
    {
        std::optional<std::string> cookies;
        std::optional<std::string> referrer;
        HeaderList expected;
    };
    auto const cases = std::vector<Case>{
        {std::nullopt, std::nullopt, {}},
        {"", std::nullopt, {{"Cookie", ""}}},
        {std::nullopt, "", {{"Referer", ""}}},
        {"a=1; b=2", "https://example.com/", {{"Cookie", "a=1; b=2"}, {"Referer", "https://example.com/"}}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(http::media_request_headers(c.cookies, c.referrer), c.expected)
            << c.cookies.value_or("<none>") << " / " << c.referrer.value_or("<none>");
    }
}

TEST(DefaultClientTest, BuildReportsTheFirstInvalidProxy)
{
    auto settings = http::ProxySettings{};
    settings.mode = "manual";
    settings.http_proxy = "http://proxy.example:99999";
    settings.https_proxy = "http://[::1";

    auto const both_bad = http::build_http_client(settings);
    ASSERT_FALSE(both_bad);
    EXPECT_TRUE(types::to_string(both_bad.error()).starts_with("Unknown error: Invalid HTTP proxy: "))
        << types::to_string(both_bad.error());

    settings.http_proxy = "http://127.0.0.1:3128";
    auto const https_bad = http::build_http_client(settings);
    ASSERT_FALSE(https_bad);
    EXPECT_TRUE(types::to_string(https_bad.error()).starts_with("Unknown error: Invalid HTTPS proxy: "))
        << types::to_string(https_bad.error());

    settings.https_proxy = "127.0.0.1:3129";
    EXPECT_TRUE(http::build_http_client(settings));
}

} // namespace
} // namespace corvantile::test
