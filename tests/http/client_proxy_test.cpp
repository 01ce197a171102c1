/*
 * Checks which route a request takes: direct, through a manual proxy, or through one named by the
 * environment or the desktop lookup. A test builds a client from some proxy settings, fetches from
 * the plain or the TLS origin, and then reads the proxy's own records, since the body alone does
 * not tell the route. The choice is made per hop, so a redirect can change the route. Tests that
 * set environment variables do so before they build the client, which reads them at that point.
 * Where credentials matter, the proxy's 407 shows that none were accepted.
 */
#include "core/http/client.hpp"
#include "tests/http/client_fixture.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

// The origin is the fixture's server (plain HTTP) or tls_origin_; proxy_ forwards absolute-form requests and
// opens CONNECT tunnels to 127.0.0.1, and demands Basic credentials.
class ClientProxyNet : public ClientNetFixture
{
protected:
    // Both sides use this pair: proxy_ demands it and manual() sends it.
    static inline auto const ProxyCredentials = BasicCredentials{.user = "proxy-user", .password = "proxy-pass"};

    // The two bodies differ, so a fetched body also tells which origin answered.
    void SetUp() override
    {
        server().serve("/file", Resource::bytes("plain body"));
        tls_origin_.serve("/file", Resource::bytes("tls body"));
    }

    // An empty optional leaves that scheme without a manual proxy. The credentials are set in any
    // case; a test that wants none resets them.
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

    // With nullopt the client follows the system configuration instead of explicit settings.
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
        // Passes for any HTTP status, as a 407 from the proxy is a response and not an error; the
        // status check below catches that one.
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

    // The fetches ran one after the other, so the records are in the same order. The GET sent
    // inside the TLS tunnel is not among them, which leaves two.
    auto const requests = proxied();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, server().url("/file")) << "an http request goes in absolute form";
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), basic_authorization(ProxyCredentials));
    EXPECT_EQ(requests[1].method, "CONNECT");
    // A tunnel is asked for by host and port, without scheme or path.
    EXPECT_EQ(requests[1].target, "127.0.0.1:" + std::to_string(tls_origin_.port()));
    EXPECT_EQ(requests[1].header("Proxy-Authorization"), basic_authorization(ProxyCredentials));
    // The credentials are meant for the proxy and must not travel on to the origin.
    EXPECT_EQ(server().last_request("/file")->header("Proxy-Authorization"), std::nullopt);
}

TEST_F(ClientProxyNet, AManualProxyForOneSchemeLeavesTheOtherDirectWhateverTheEnvironmentSays)
{
    // Would send the http request through the proxy if the client fell back to the environment for
    // a scheme without a manual proxy. With at least one manual proxy set, it does not.
    auto const environment = ScopedEnvironment{{{"HTTP_PROXY", proxy_.base_url()}}};
    auto const client = client_with(manual(std::nullopt, proxy_.base_url()));

    fetch_through(client, server().url("/file"), "plain body");
    fetch_through(client, tls_origin_.url("/file"), "tls body");

    auto const requests = proxied();
    // The single record is the https tunnel; the http request went direct.
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "CONNECT");
}

TEST_F(ClientProxyNet, TheProxyIsChosenAgainForEachRedirectHop)
{
    // The first hop is http and the second https, so with a proxy for https alone the two hops
    // take different routes.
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
    // Stays set until the test ends, so it covers both the building of the client and its
    // requests.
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
        // One name in upper and one in lower case, so that a single client covers both spellings.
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
    // The proxy URL has no login, so a request that went there in spite of NO_PROXY would come
    // back as 407.
    auto const environment = ScopedEnvironment{{{"ALL_PROXY", proxy_.base_url()}, {"NO_PROXY", "127.0.0.1"}}};
    auto const client = client_with(std::nullopt);

    fetch_through(client, server().url("/file"), "plain body");

    EXPECT_TRUE(proxied().empty());
}

TEST_F(ClientProxyNet, ManualWithoutProxiesFollowsTheSystemWithItsOwnExceptions)
{
    auto const environment = ScopedEnvironment{{{"HTTP_PROXY", proxy_.base_url()}}};
    // Manual mode without a proxy for either scheme falls back to the system configuration, unlike
    // manual mode with just one of them set.
    auto settings = manual(std::nullopt, std::nullopt);
    settings.no_proxy = "localhost";
    auto const client = client_with(settings);

    fetch_through(client, server().localhost_url("/file"), "plain body");
    EXPECT_TRUE(proxied().empty()) << "localhost is an exception";
    // The environment's proxy is used without the settings' credentials, which belong to manual proxies.
    auto request = http::Request{};
    // The same file by address instead of by name, so the localhost exception does not apply.
    request.url = server().url("/file");
    auto const fetched = get(client, request);
    ASSERT_TRUE(fetched) << fetched.error().message;
    // Shows two things at once: the request did reach the proxy, and it carried no accepted
    // credentials although the settings hold them. That is why the test calls get and not
    // fetch_through, which expects 200.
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
    // With socks5h the name is left to the proxy, so it is asked for "localhost"; the socks5 row
    // uses an address, which needs no resolving. The last row also covers a scheme in upper case
    // and a trailing slash.
    auto const cases = std::vector<Case>{
        {"ALL_PROXY", "socks5h://" + address, server().localhost_url("/file"), "plain body",
         "localhost:" + std::to_string(server().port())},
        {"all_proxy", "socks5://" + address, server().url("/file"), "plain body",
         "127.0.0.1:" + std::to_string(server().port())},
        {"HTTPS_PROXY", "SOCKS5H://" + address + "/", tls_origin_.url("/file"), "tls body",
         "127.0.0.1:" + std::to_string(tls_origin_.port())},
    };
    for (auto const& c : cases) {
        // Without the reset the records of earlier rounds would add up, and the check for a single
        // request would fail from the second round on.
        socks.reset_records();
        // Built anew for each case, because the variables are read when the client is built; they
        // are gone again before the fetch.
        auto const client = [&] {
            auto const environment = ScopedEnvironment{{{c.variable, c.proxy}}};
            return client_with(std::nullopt);
        }();

        fetch_through(client, c.url, c.body);

        auto const requests = socks.requests();
        ASSERT_EQ(requests.size(), 1U) << c.variable << "=" << c.proxy;
        EXPECT_EQ(requests[0].target, c.connect_target) << c.variable << "=" << c.proxy;
    }
    // The HTTP proxy of the fixture took no part in these fetches.
    EXPECT_TRUE(proxied().empty());
}

TEST_F(ClientProxyNet, AProxyUserWithoutPasswordSendsNoCredentials)
{
    auto settings = manual(proxy_.base_url(), std::nullopt);
    // Leaves the user name set, so this is a user without a password and not the absence of both.
    settings.password.reset();
    auto const client = client_with(settings);

    auto request = http::Request{};
    request.url = server().url("/file");
    auto const fetched = get(client, request);

    ASSERT_TRUE(fetched) << fetched.error().message;
    // The proxy's refusal arrives as an ordinary response, hence the successful result above.
    EXPECT_EQ(fetched->status, 407U);
    ASSERT_EQ(proxied().size(), 1U);
    EXPECT_EQ(proxied()[0].header("Proxy-Authorization"), std::nullopt);
}

// The desktop's answers by URL prefix (the first prefix that matches), and the URLs it was asked about.
class DesktopAnswers
{
public:
    explicit DesktopAnswers(std::vector<std::pair<std::string, std::vector<std::string>>> answers)
        : answers_(std::move(answers))
    {}

    // The returned function holds a pointer to this object, so the object must stay in place and
    // outlive each client that uses the function.
    [[nodiscard]] http::ProxyLookup lookup()
    {
        return [this](std::string const& url) {
            // The client may call from a thread other than the test's, while asked() reads the
            // list.
            auto const lock = std::scoped_lock{mutex_};
            asked_.push_back(url);
            for (auto const& [prefix, answer] : answers_) {
                if (url.starts_with(prefix)) {
                    return answer;
                }
            }
            // An empty list means that the desktop names no proxy for this URL.
            return std::vector<std::string>{};
        };
    }

    // Returns a copy made under the lock, so the caller can compare it while lookups go on.
    [[nodiscard]] std::vector<std::string> asked()
    {
        auto const lock = std::scoped_lock{mutex_};
        return asked_;
    }

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> const answers_;
    // Guards asked_; answers_ is const and does not change after construction.
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

TEST_F(ClientProxyNet, TheDesktopIsAskedForEveryHopAndTheEnvironmentServesWhereItNamesNoProxy)
{
    auto with_login = proxy_.base_url();
    with_login.insert(with_login.find("://") + 3, "proxy-user:proxy-pass@");
    // Demands no credentials, unlike proxy_, so a URL without a login is enough for it.
    auto environment_proxy = HttpTestServer{HttpTestServer::Options{.proxy = HttpTestServer::ProxyOptions{}}};
    auto socks = HttpTestServer{HttpTestServer::Options{.proxy = HttpTestServer::ProxyOptions{.socks5 = true}}};
    server().serve("/to-tls", Resource::redirect(tls_origin_.url("/file")));
    // Declared before the client and so destroyed after it, as the lookup points into this object.
    auto desktop = DesktopAnswers{{
        {server().url("/to-tls"), {"direct://", with_login}},                   // direct first: the environment decides
        {tls_origin_.url("/"), {"ftp://127.0.0.1:1", with_login, "direct://"}}, // the first usable one counts
        {server().localhost_url("/"), {"socks://127.0.0.1:" + std::to_string(socks.port())}},
    }};
    auto const client = [&] {
        auto const environment =
            ScopedEnvironment{{{"ALL_PROXY", environment_proxy.base_url()}, {"NO_PROXY", "localhost"}}};
        auto options = http::ClientOptions{};
        options.system_lookup = desktop.lookup();
        return make_client(std::move(options));
    }();

    fetch_through(client, server().url("/to-tls"), "tls body");
    ASSERT_EQ(environment_proxy.requests().size(), 1U) << "the http hop, through the environment's ALL_PROXY";
    EXPECT_EQ(environment_proxy.requests()[0].target, server().url("/to-tls"));
    ASSERT_EQ(proxied().size(), 1U) << "the https hop, through the proxy the desktop named for it";
    EXPECT_EQ(proxied()[0].method, "CONNECT");
    EXPECT_EQ(proxied()[0].header("Proxy-Authorization"), basic_authorization(ProxyCredentials));
    // One question per hop, with the full URL and in hop order. The parentheses keep the macro
    // from splitting its arguments at the comma inside the braces.
    EXPECT_EQ((desktop.asked()), (std::vector<std::string>{server().url("/to-tls"), tls_origin_.url("/file")}));

    // GNOME's "socks" is SOCKS 5 with the name resolved by the proxy; the environment's NO_PROXY does not
    // overrule what the desktop named.
    fetch_through(client, server().localhost_url("/file"), "plain body");
    ASSERT_EQ(socks.requests().size(), 1U);
    EXPECT_EQ(socks.requests()[0].target, "localhost:" + std::to_string(server().port()));
}

TEST_F(ClientProxyNet, ASlowLookupHoldsBackOnlyItsOwnRequest)
{
    server().serve("/slow", Resource::bytes("slow body"));
    auto release = std::promise<void>{};
    // A shared future can be copied into the lookup, and the lookup copied in turn, while each
    // copy still waits for the same promise.
    auto const released = release.get_future().share();
    auto options = http::ClientOptions{};
    // Blocks for the slow URL alone and answers at once for others. The URL is captured by value,
    // so the function does not depend on the test's locals.
    options.system_lookup = [released, slow = server().url("/slow")](std::string const& url) {
        if (url == slow) {
            released.wait();
        }
        return std::vector<std::string>{"direct://"};
    };
    auto const client = make_client(std::move(options));
    // Lets the slow lookup end before the client, which waits for its lookups, goes, whatever happens below.
    struct Release
    {
        std::promise<void>& promise;
        bool done = false;
        void operator()()
        {
            // Setting a promise twice throws, and the destructor runs even after the explicit call
            // below, so the second call must do nothing.
            if (!std::exchange(done, true)) {
                promise.set_value();
            }
        }
        // The object is declared after the client and is therefore destroyed first, also when an
        // ASSERT returns early. Otherwise the client's end would wait for a lookup that nobody
        // releases.
        ~Release() { (*this)(); }
    } release_slow{release};

    // Empty until the slow fetch has finished, which keeps "still waiting" apart from "failed".
    auto slow = std::optional<http::Result<Fetched>>{};
    auto slow_request = http::Request{};
    slow_request.url = server().url("/slow");
    // Queues the slow fetch without running it; it moves on when a later call runs the io_context.
    boost::asio::co_spawn(
        io(),
        [&client, &slow, request = slow_request]() -> boost::asio::awaitable<void> {
            slow = co_await fetch(client, request);
        },
        boost::asio::detached);

    auto other_request = http::Request{};
    other_request.url = server().url("/file");
    // Runs the io_context until this fetch is done, and the slow one is started by the same run.
    // If a waiting lookup blocked the others, this call would hit its time limit.
    auto const other = get(client, other_request);
    ASSERT_TRUE(other) << other.error().message;
    EXPECT_EQ(other->body, "plain body") << "answered while the other request's lookup was still waiting";
    EXPECT_FALSE(slow.has_value());

    release_slow();
    // Keeps the io_context running until the slow fetch has stored its result, within the default
    // limit of run. The lambda is a temporary, but it lives to the end of this statement and so
    // outlasts the coroutine that uses its capture.
    run([&slow]() -> boost::asio::awaitable<void> {
        while (!slow) {
            co_await sleep_for(std::chrono::milliseconds{5});
        }
    }());
    // The first star opens the optional; the result inside is what is tested for success.
    ASSERT_TRUE(*slow) << (*slow).error().message;
    EXPECT_EQ((*slow)->body, "slow body");
}

TEST_F(ClientProxyNet, SetProxyReroutesTheRequestsSentAfterIt)
{
    auto const client = client_with(http::ProxySettings{.mode = "none"});
    fetch_through(client, server().url("/file"), "plain body");
    EXPECT_TRUE(proxied().empty());

    // Changes the existing client, with no need to build a new one: the same fetch as above now
    // adds a record at the proxy.
    ASSERT_TRUE(client.set_proxy(manual(proxy_.base_url(), proxy_.base_url())));
    fetch_through(client, server().url("/file"), "plain body");
    EXPECT_EQ(proxied().size(), 1U);

    // The bracket opens an IPv6 address that is never closed, so the URL cannot be parsed.
    auto const refused = client.set_proxy(manual("http://[bad", std::nullopt));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("Invalid HTTP proxy: ")) << refused.error().message;
    fetch_through(client, server().url("/file"), "plain body");
    // The count goes from 1 to 2, so the proxy set before the refused call is still in use, with
    // its credentials.
    EXPECT_EQ(proxied().size(), 2U) << "a refused choice changes nothing";

    ASSERT_TRUE(client.set_proxy(http::ProxySettings{.mode = "none"}));
    fetch_through(client, server().url("/file"), "plain body");
    // Back in mode "none" the fetch succeeds without a third record.
    EXPECT_EQ(proxied().size(), 2U);
}

} // namespace
} // namespace corvantile::test
