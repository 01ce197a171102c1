/*
 * Checks which requests receive the cookies and the login that were given for a download link.
 * Each test builds a RequestAuth from a link, then applies it to fresh requests and looks at what
 * was added to them. Cookies follow the site of the link, while a login follows the host stored
 * with it, so the two are decided apart.
 */
#include "core/engine/request_auth.hpp"

#include <gtest/gtest.h>

namespace corvantile::test {
namespace {

using engine::RequestAuth;

TEST(RequestAuthTest, CookiesGoToTheSiteOfTheLinkOnly)
{
    struct Case
    {
        char const* link;
        char const* request;
        bool sent;
    };
    // co.uk and github.io are public suffixes, so a site is one label more than those:
    // cdn.example.co.uk shares example.co.uk with the link, while bob.github.io is foreign to
    // alice.github.io. IP addresses and localhost must match as a whole, and ports are ignored.
    Case const cases[] = {
        {"https://www.example.co.uk/a", "https://cdn.example.co.uk/a", true},
        {"https://www.example.co.uk/a", "https://example.co.uk/a", true},
        {"https://www.example.co.uk/a", "https://other.co.uk/a", false},
        {"https://www.example.co.uk/a", "https://badexample.co.uk/a", false},
        {"https://alice.github.io/a", "https://bob.github.io/a", false},
        {"https://alice.github.io/a", "https://x.alice.github.io/a", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:9090/b", true},
        {"http://127.0.0.1:8080/a", "http://localhost:8080/a", false},
        {"http://127.0.0.1/a", "http://1.127.0.0.1/a", false},
        {"http://localhost/a", "http://localhost/b", true},
        {"http://localhost/a", "http://a.localhost/b", false},
        {"http://[::1]/a", "http://[::1]/b", true},
        {"not a url", "http://example.com/", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string{c.link} + " -> " + c.request);
        auto const auth = RequestAuth{c.link, std::nullopt, "session=1"};
        EXPECT_EQ(auth.sends_cookies_to(c.request), c.sent);
        auto request = http::Request{.url = c.request};
        auth.apply(request);
        EXPECT_EQ(request.headers.size(), c.sent ? 1U : 0U);
    }
}

TEST(RequestAuthTest, TheLoginGoesToItsOwnHostOnly)
{
    auto const auth =
        RequestAuth{"https://example.com/a", engine::SiteLogin{"ada", "secret", "cdn.example.com"}, std::nullopt};

    // The port 8443 does not matter, only the host does.
    auto to_login_host = http::Request{.url = "https://cdn.example.com:8443/file"};
    auth.apply(to_login_host);
    EXPECT_EQ(to_login_host.basic_auth, (http::BasicAuth{"ada", "secret"}));
    EXPECT_TRUE(to_login_host.headers.empty()) << "no cookies were given";

    // Even the link's own host gets no login here, because the login names cdn.example.com.
    for (auto const* other : {"https://example.com/a", "https://x.cdn.example.com/a", "garbage"}) {
        auto request = http::Request{.url = other};
        auth.apply(request);
        EXPECT_EQ(request.basic_auth, std::nullopt) << other;
    }
}

} // namespace
} // namespace corvantile::test
