#include "core/http/client.hpp"
#include "tests/http/client_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

// The origin is the fixture's server (plain HTTP) or tls_origin_; proxy_ forwards absolute-form requests and
// opens CONNECT tunnels to 127.0.0.1, and demands Basic credentials.
class ClientProxyNet : public ClientNetFixture
{
protected:
    static inline auto const ProxyCredentials = BasicCredentials{.user = "proxy-user", .password = "proxy-pass"};

    void SetUp() override
    {
        server().serve("/file", Resource::bytes("plain body"));
        tls_origin_.serve("/file", Resource::bytes("tls body"));
    }

    http::ProxySettings manual(std::optional<std::string> http_proxy, std::optional<std::string> https_proxy)
    {
        auto settings = http::ProxySettings{};
        settings.mode = "manual";
        settings.http_proxy = std::move(http_proxy);
        settings.https_proxy = std::move(https_proxy);
        settings.username = ProxyCredentials.user;
        settings.password = ProxyCredentials.password;
        return settings;
    }

    http::Client client_with(std::optional<http::ProxySettings> proxy)
    {
        auto options = http::ClientOptions{};
        options.proxy = std::move(proxy);
        return make_client(std::move(options));
    }

    // Fetches `url` and checks the body arrived; the proxy's records tell the route.
    void fetch_through(http::Client const& client, std::string const& url, std::string const& body)
    {
        auto request = http::Request{};
        request.url = url;
        auto const fetched = get(client, request);
        ASSERT_TRUE(fetched) << url << ": " << fetched.error().message;
        EXPECT_EQ(fetched->status, 200U) << url;
        EXPECT_EQ(fetched->body, body) << url;
    }

    [[nodiscard]] std::vector<RecordedRequest> proxied() const { return proxy_.requests(); }

    HttpTestServer proxy_{HttpTestServer::Options{
        .proxy = HttpTestServer::ProxyOptions{.required_credentials = ProxyCredentials},
    }};
    HttpTestServer tls_origin_{HttpTestServer::Options{.https = true}};
};

TEST_F(ClientProxyNet, ManualProxiesCarryEachSchemeWithBasicProxyAuthorization)
{
    auto const client = client_with(manual(proxy_.base_url(), proxy_.base_url()));

    fetch_through(client, server().url("/file"), "plain body");
    fetch_through(client, tls_origin_.url("/file"), "tls body");

    auto const requests = proxied();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, server().url("/file")) << "an http request goes in absolute form";
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), basic_authorization(ProxyCredentials));
    EXPECT_EQ(requests[1].method, "CONNECT");
    EXPECT_EQ(requests[1].target, "127.0.0.1:" + std::to_string(tls_origin_.port()));
    EXPECT_EQ(requests[1].header("Proxy-Authorization"), basic_authorization(ProxyCredentials));
    EXPECT_EQ(server().last_request("/file")->header("Proxy-Authorization"), std::nullopt);
}

TEST_F(ClientProxyNet, AManualProxyForOneSchemeLeavesTheOtherDirectWhateverTheEnvironmentSays)
{
    auto const environment = ScopedEnvironment{{{"HTTP_PROXY", proxy_.base_url()}}};
    auto const client = client_with(manual(std::nullopt, proxy_.base_url()));

    fetch_through(client, server().url("/file"), "plain body");
    fetch_through(client, tls_origin_.url("/file"), "tls body");

    auto const requests = proxied();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "CONNECT");
}

TEST_F(ClientProxyNet, TheProxyIsChosenAgainForEachRedirectHop)
{
    server().serve("/to-tls", Resource::redirect(tls_origin_.url("/file")));
    auto const client = client_with(manual(std::nullopt, proxy_.base_url()));

    fetch_through(client, server().url("/to-tls"), "tls body");

    auto const requests = proxied();
    ASSERT_EQ(requests.size(), 1U) << "the http hop goes direct, the https hop through the proxy";
    EXPECT_EQ(requests[0].method, "CONNECT");
    EXPECT_EQ(server().request_count("/to-tls"), 1U);
}

TEST_F(ClientProxyNet, NoneIgnoresTheEnvironment)
{
    auto const environment = ScopedEnvironment{{{"HTTP_PROXY", proxy_.base_url()},
                                                {"http_proxy", proxy_.base_url()},
                                                {"HTTPS_PROXY", proxy_.base_url()},
                                                {"ALL_PROXY", proxy_.base_url()}}};
    auto settings = http::ProxySettings{};
    settings.mode = "none";
    auto const client = client_with(settings);

    fetch_through(client, server().url("/file"), "plain body");
    fetch_through(client, tls_origin_.url("/file"), "tls body");

    EXPECT_TRUE(proxied().empty());
}

TEST_F(ClientProxyNet, TheSystemConfigurationIsReadOnceFromUpperOrLowerCaseVariables)
{
    // libcurl alone would ignore HTTP_PROXY in upper case.
    auto proxy_url = proxy_.base_url();
    proxy_url.insert(proxy_url.find("://") + 3, "proxy-user:proxy-pass@");
    auto const client = [&] {
        auto const environment = ScopedEnvironment{{{"HTTP_PROXY", proxy_url}, {"https_proxy", proxy_url}}};
        return client_with(std::nullopt);
    }();

    // The environment is restored (cleared) by now: the client keeps what it read when it was built.
    fetch_through(client, server().url("/file"), "plain body");
    fetch_through(client, tls_origin_.url("/file"), "tls body");

    auto const requests = proxied();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].target, server().url("/file"));
    EXPECT_EQ(requests[1].method, "CONNECT");
}

TEST_F(ClientProxyNet, NoProxyExceptionsApplyToTheSystemConfiguration)
{
    auto const environment = ScopedEnvironment{{{"ALL_PROXY", proxy_.base_url()}, {"NO_PROXY", "127.0.0.1"}}};
    auto const client = client_with(std::nullopt);

    fetch_through(client, server().url("/file"), "plain body");

    EXPECT_TRUE(proxied().empty());
}

TEST_F(ClientProxyNet, ManualWithoutProxiesFollowsTheSystemWithItsOwnExceptions)
{
    auto const environment = ScopedEnvironment{{{"HTTP_PROXY", proxy_.base_url()}}};
    auto settings = manual(std::nullopt, std::nullopt);
    settings.no_proxy = "localhost";
    auto const client = client_with(settings);

    fetch_through(client, server().localhost_url("/file"), "plain body");
    EXPECT_TRUE(proxied().empty()) << "localhost is an exception";
    // The environment's proxy is used without the settings' credentials, which belong to manual proxies.
    auto request = http::Request{};
    request.url = server().url("/file");
    auto const fetched = get(client, request);
    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->status, 407U);
    EXPECT_EQ(proxied().size(), 1U);
}

TEST_F(ClientProxyNet, SocksProxiesFromTheEnvironmentCarryRequestsOfEitherScheme)
{
    auto socks = HttpTestServer{HttpTestServer::Options{.proxy = HttpTestServer::ProxyOptions{.socks5 = true}}};
    auto const address = "127.0.0.1:" + std::to_string(socks.port());
    struct Case
    {
        char const* variable;
        std::string proxy;
        std::string url;
        std::string body;
        std::string connect_target; // as the SOCKS proxy was asked for it
    };
    auto const cases = std::vector<Case>{
        {"ALL_PROXY", "socks5h://" + address, server().localhost_url("/file"), "plain body",
         "localhost:" + std::to_string(server().port())},
        {"all_proxy", "socks5://" + address, server().url("/file"), "plain body",
         "127.0.0.1:" + std::to_string(server().port())},
        {"HTTPS_PROXY", "SOCKS5H://" + address + "/", tls_origin_.url("/file"), "tls body",
         "127.0.0.1:" + std::to_string(tls_origin_.port())},
    };
    for (auto const& c : cases) {
        socks.reset_records();
        auto const client = [&] {
            auto const environment = ScopedEnvironment{{{c.variable, c.proxy}}};
            return client_with(std::nullopt);
        }();

        fetch_through(client, c.url, c.body);

        auto const requests = socks.requests();
        ASSERT_EQ(requests.size(), 1U) << c.variable << "=" << c.proxy;
        EXPECT_EQ(requests[0].target, c.connect_target) << c.variable << "=" << c.proxy;
    }
    EXPECT_TRUE(proxied().empty());
}

TEST_F(ClientProxyNet, AProxyUserWithoutPasswordSendsNoCredentials)
{
    auto settings = manual(proxy_.base_url(), std::nullopt);
    settings.password.reset();
    auto const client = client_with(settings);

    auto request = http::Request{};
    request.url = server().url("/file");
    auto const fetched = get(client, request);

    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->status, 407U);
    ASSERT_EQ(proxied().size(), 1U);
    EXPECT_EQ(proxied()[0].header("Proxy-Authorization"), std::nullopt);
}

} // namespace
} // namespace corvantile::test
