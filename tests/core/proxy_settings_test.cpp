/*
 * Checks which way downloads travel under each proxy mode, and that unusable proxy settings are
 * turned away whole. `use_proxy` changes the settings through the core, `download` then fetches a
 * file from the test server, and the requests recorded by two local proxies show the route taken.
 * The proxies keep their records for the whole test, so later checks also cover earlier downloads,
 * and each path is used once to tell them apart.
 */
#include "core/core_parts.hpp"
#include "core/storage/settings_row.hpp"

#include "tests/core/core_net_fixture.hpp"
#include "tests/support/scoped_environment.hpp"

#include <optional>
#include <string>

namespace corvantile::test {

namespace {

using types::DownloadStatus;

// A core whose clients follow the stored proxy choice, with the desktop's real proxy configuration (a test machine
// has none, so the system's choice comes down to the environment).
class ProxySettingsNet : public CoreNetFixture
{
protected:
    ProxySettingsNet()
        : CoreNetFixture([](core::CoreContext& context) {
            // Assigning the hook replaces one set earlier. This one touches the connect timeout
            // alone and leaves the proxy options as the core built them; an attempt to reach a
            // silent host ends after five seconds.
            context.adjust_client_options = [](http::ClientOptions& options) {
                options.connect_timeout = std::chrono::seconds(5);
            };
        })
    {}

    static inline auto const ProxyLogin = BasicCredentials{.user = "proxy-user", .password = "proxy-pass"};

    void use_proxy(types::ProxySettings proxy)
    {
        // Starts from the current settings, so that only the proxy part changes.
        auto settings = run(core().get_settings());
        settings.proxy = std::move(proxy);
        auto const updated = run(core().update_settings(settings));
        ASSERT_TRUE(updated) << types::to_string(updated.error());
    }

    // Downloads the server's `path` with one segment and checks it completed whole.
    void download(std::string const& path, std::string const& data)
    {
        server_.serve(path, Resource::bytes(data));
        auto const added = add_download(path);
        ASSERT_TRUE(
            run(core::CoreParts::of(core()).manager->start_download(added, core::RunSettings{.segment_count = 1})));
        ASSERT_TRUE(wait_for_status(added.id, DownloadStatus::Completed)) << path;
        // Completed status alone is not enough: the run must also have ended before the file is
        // read and the next proxy choice is made.
        wait_until_ended(added.id);
        EXPECT_EQ(read_file(target(added)), data) << path;
    }

    // The requests a proxy passed on for `path` (the absolute-form GETs of an HTTP proxy).
    [[nodiscard]] std::size_t forwarded(HttpTestServer const& proxy, std::string const& path) const
    {
        auto count = std::size_t{0};
        for (auto const& request : proxy.requests()) {
            // A proxied plain HTTP request names the full URL as its target, while a direct one
            // names only the path, so comparing with the full URL counts just the proxied ones.
            count += request.target == server_.url(path) ? 1 : 0;
        }
        return count;
    }

    // Gives the URL of a port where nothing listens any more: a server is started to obtain a
    // port, its URL is copied, and the server is destroyed before returning. A download sent there
    // by mistake would fail.
    [[nodiscard]] static std::string dead_proxy()
    {
        auto closed = std::optional<HttpTestServer>{std::in_place};
        auto url = closed->base_url();
        closed.reset();
        return url;
    }

    HttpTestServer http_proxy_{
        HttpTestServer::Options{.proxy = HttpTestServer::ProxyOptions{.required_credentials = ProxyLogin}}};
    HttpTestServer socks_proxy_{HttpTestServer::Options{.proxy = HttpTestServer::ProxyOptions{.socks5 = true}}};
};

TEST_F(ProxySettingsNet, DownloadsFollowTheProxyChoiceInForceWhenTheyStart)
{
    auto const data = random_bytes(64 * KiB, 3);
    auto const port = std::to_string(server_.port());

    {
        // "none" goes straight to the server whatever the environment names.
        auto const environment = ScopedEnvironment{{{"ALL_PROXY", dead_proxy()}}};
        use_proxy(types::ProxySettings{.mode = "none"});
        download("/direct.bin", data);
    }
    EXPECT_TRUE(http_proxy_.requests().empty());

    use_proxy(types::ProxySettings{.mode = "manual",
                                   .http_proxy = http_proxy_.base_url(),
                                   .username = ProxyLogin.user,
                                   .password = ProxyLogin.password});
    download("/manual.bin", data);
    EXPECT_GE(forwarded(http_proxy_, "/manual.bin"), 1U);
    // Each request must carry the login, the first included, so a client that waited to be
    // challenged before sending it would fail here.
    for (auto const& request : http_proxy_.requests()) {
        EXPECT_EQ(request.header("Proxy-Authorization"), basic_authorization(ProxyLogin));
    }

    // The `http_proxy` field also takes a SOCKS URL; its scheme selects the protocol. No login is
    // given, as this proxy asks for none.
    use_proxy(types::ProxySettings{.mode = "manual",
                                   .http_proxy = "socks5://127.0.0.1:" + std::to_string(socks_proxy_.port())});
    download("/socks.bin", data);
    // Stops the test when the list is empty, because calling back() on an empty vector is
    // undefined.
    ASSERT_FALSE(socks_proxy_.requests().empty());
    EXPECT_EQ(socks_proxy_.requests().back().target, "127.0.0.1:" + port);

    {
        // The system's choice: no desktop configuration here, so the environment's ALL_PROXY, read anew.
        auto with_login = http_proxy_.base_url();
        // Puts the login between the scheme and the host. In a URL that begins with http, the
        // separator is found at index 4, so the text goes in at index 7.
        with_login.insert(with_login.find("://") + 3, "proxy-user:proxy-pass@");
        auto const environment = ScopedEnvironment{{{"ALL_PROXY", with_login}}};
        use_proxy(types::ProxySettings{.mode = "system"});
        download("/system.bin", data);
    }
    EXPECT_GE(forwarded(http_proxy_, "/system.bin"), 1U);
    // The sum is zero only if both counts are, so neither the direct nor the SOCKS download went
    // through the HTTP proxy.
    EXPECT_EQ(forwarded(http_proxy_, "/direct.bin") + forwarded(http_proxy_, "/socks.bin"), 0U);
}

TEST_F(ProxySettingsNet, AManualProxyThatDoesNotParseIsRefusedBeforeAnythingIsStored)
{
    auto const before = run(core().get_settings());
    auto settings = before;
    // A valid change goes along with the bad proxy, so the checks below would notice settings that
    // were stored in part.
    settings.default_segments = before.default_segments + 1;
    settings.proxy =
        types::ProxySettings{.mode = "manual", .http_proxy = "http://[bad", .https_proxy = "http://[worse"};

    auto const refused = run(core().update_settings(settings));

    ASSERT_FALSE(refused);
    // Both proxy URLs have an unclosed bracket, yet the error names the HTTP one, so that is the
    // one reported when both are bad.
    EXPECT_TRUE(types::to_string(refused.error()).starts_with("Unknown error: Invalid HTTP proxy: "))
        << types::to_string(refused.error());
    EXPECT_EQ(run(core().get_settings()), before);
    // Reads the stored row as well, since the settings the core hands out could be unchanged while
    // the row is not.
    auto const stored = run(storage::load_settings(core::CoreParts::of(core()).persistence));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, before);
}

} // namespace

} // namespace corvantile::test
