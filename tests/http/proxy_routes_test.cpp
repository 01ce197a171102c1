#include "core/http/proxy.hpp"
#include "core/log/install.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using http::BasicAuth;
using http::ProxyRoutes;
using http::ProxyServer;
using http::ProxySettings;

using Environment = std::map<std::string, std::string>;

http::EnvironmentReader reader(Environment environment)
{
    return [environment = std::move(environment)](char const* name) -> std::optional<std::string> {
        if (auto const it = environment.find(name); it != environment.end()) {
            return it->second;
        }
        return std::nullopt;
    };
}

ProxyServer server(std::string url, std::optional<BasicAuth> auth = std::nullopt)
{
    return ProxyServer{.url = std::move(url), .auth = std::move(auth)};
}

ProxySettings manual(std::optional<std::string> http_proxy,
                     std::optional<std::string> https_proxy,
                     std::optional<std::string> username = std::nullopt,
                     std::optional<std::string> password = std::nullopt,
                     std::optional<std::string> no_proxy = std::nullopt)
{
    return ProxySettings{.mode = "manual",
                         .http_proxy = std::move(http_proxy),
                         .https_proxy = std::move(https_proxy),
                         .no_proxy = std::move(no_proxy),
                         .username = std::move(username),
                         .password = std::move(password)};
}

// A machine whose environment names proxies, so that every case shows whether it is followed.
Environment const SystemEnvironment = {{"HTTP_PROXY", "http://upper.example:1"},
                                       {"http_proxy", "http://lower.example:2"},
                                       {"https_proxy", "http://secure.example:3"},
                                       {"NO_PROXY", "intranet.example"}};
ProxyRoutes const SystemRoutes = {.http = server("http://upper.example:1/"),
                                  .https = server("http://secure.example:3/"),
                                  .no_proxy = "intranet.example",
                                  .follows_system = true};

TEST(ProxyRoutesTest, ModesAndManualSettings)
{
    struct Case
    {
        char const* what;
        std::optional<ProxySettings> settings;
        ProxyRoutes expected;
    };
    auto const user = BasicAuth{.user = "u", .password = "p"};
    auto const cases = std::vector<Case>{
        {"no settings", std::nullopt, SystemRoutes},
        {"system", ProxySettings{.mode = "system"}, SystemRoutes},
        {"empty mode", ProxySettings{.mode = ""}, SystemRoutes},
        {"None is not none", ProxySettings{.mode = "None"}, SystemRoutes},
        {"Manual is not manual", ProxySettings{.mode = "Manual", .http_proxy = "http://m.example:8"}, SystemRoutes},
        {"none", ProxySettings{.mode = "none"}, ProxyRoutes{}},
        {"manual, both",
         manual("http://h.example:8080", "http://s.example:8443", "u", "p"),
         {.http = server("http://h.example:8080/", user), .https = server("http://s.example:8443/", user)}},
        {"manual, https only: http goes direct",
         manual(std::nullopt, "http://s.example:8443"),
         {.https = server("http://s.example:8443/")}},
        {"manual, empty http proxy counts as absent",
         manual("", "http://s.example:8443"),
         {.https = server("http://s.example:8443/")}},
        {"manual, no scheme means http",
         manual("127.0.0.1:3128", std::nullopt),
         {.http = server("http://127.0.0.1:3128/")}},
        {"manual, SOCKS proxy with the settings' credentials",
         manual("socks5h://127.0.0.1:1080", std::nullopt, "u", "p"),
         {.http = server("socks5h://127.0.0.1:1080", user)}},
        {"manual, https proxy URL kept",
         manual(std::nullopt, "https://s.example"),
         {.https = server("https://s.example/")}},
        {"manual, empty password allowed",
         manual("http://h.example", std::nullopt, "u", ""),
         {.http = server("http://h.example/", BasicAuth{.user = "u", .password = ""})}},
        {"manual, empty user: no auth",
         manual("http://h.example", std::nullopt, "", "p"),
         {.http = server("http://h.example/")}},
        {"manual, no password: no auth",
         manual("http://h.example", std::nullopt, "u", std::nullopt),
         {.http = server("http://h.example/")}},
        {"manual, no_proxy ignored next to a proxy",
         manual("http://h.example", std::nullopt, std::nullopt, std::nullopt, "localhost"),
         {.http = server("http://h.example/")}},
        {"manual, neither proxy: system with the settings' exceptions",
         manual(std::nullopt, std::nullopt, "u", "p", "localhost,.corp"),
         {.http = SystemRoutes.http,
          .https = SystemRoutes.https,
          .no_proxy = "localhost,.corp",
          .follows_system = true}},
        {"manual, neither proxy, empty no_proxy: system unchanged", manual("", "", std::nullopt, std::nullopt, ""),
         SystemRoutes},
    };
    for (auto const& c : cases) {
        auto const routes = http::proxy_routes_for(c.settings, reader(SystemEnvironment));
        ASSERT_TRUE(routes) << c.what << ": " << routes.error().message;
        EXPECT_EQ(*routes, c.expected) << c.what;
    }
}

TEST(ProxyRoutesTest, SystemVariables)
{
    struct Case
    {
        char const* what;
        Environment environment;
        ProxyRoutes expected;
    };
    auto const cases = std::vector<Case>{
        {"nothing set", {}, ProxyRoutes{}},
        {"lower case alone",
         {{"http_proxy", "http://lower.example:2"}, {"no_proxy", "a.example"}},
         {.http = server("http://lower.example:2/"), .no_proxy = "a.example"}},
        {"upper case wins",
         {{"HTTPS_PROXY", "http://u.example"}, {"https_proxy", "http://l.example"}},
         {.https = server("http://u.example/")}},
        {"empty upper case counts as unset",
         {{"HTTP_PROXY", ""}, {"http_proxy", "http://l.example"}},
         {.http = server("http://l.example/")}},
        {"ALL_PROXY for schemes without their own",
         {{"ALL_PROXY", "http://all.example"}, {"HTTP_PROXY", "http://h.example"}},
         {.http = server("http://h.example/"), .https = server("http://all.example/")}},
        {"an unparsable variable is ignored", {{"HTTP_PROXY", "http://bad host"}}, ProxyRoutes{}},
        {"a scheme libcurl cannot proxy with is ignored", {{"HTTP_PROXY", "ftp://proxy.example"}}, ProxyRoutes{}},
        {"a SOCKS proxy for every scheme",
         {{"ALL_PROXY", "socks5h://127.0.0.1:1080"}},
         {.http = server("socks5h://127.0.0.1:1080"), .https = server("socks5h://127.0.0.1:1080")}},
        {"SOCKS schemes in any case keep ports 80 and 443 and drop the path",
         {{"HTTP_PROXY", "SOCKS4A://Proxy.Example:80/"}, {"HTTPS_PROXY", "Socks4://proxy.example:443"}},
         {.http = server("socks4a://proxy.example:80"), .https = server("socks4://proxy.example:443")}},
        {"a SOCKS proxy without a port keeps its user-info",
         {{"all_proxy", "socks5://us%20er:p%40ss@proxy.example"}},
         {.http = server("socks5://us%20er:p%40ss@proxy.example"),
          .https = server("socks5://us%20er:p%40ss@proxy.example")}},
    };
    for (auto const& c : cases) {
        auto expected = c.expected;
        expected.follows_system = true;
        EXPECT_EQ(http::system_proxy_routes(reader(c.environment)), expected) << c.what;
    }
}

TEST(ProxyRoutesTest, WhatADesktopAnswerMeansForAHop)
{
    struct Case
    {
        char const* what;
        std::vector<std::string> answer;
        std::optional<ProxyServer> expected;
    };
    auto const cases = std::vector<Case>{
        {"no answer", {}, std::nullopt},
        {"direct", {"direct://"}, std::nullopt},
        {"direct before a proxy", {"direct://", "http://p.example:8080"}, std::nullopt},
        {"an http proxy", {"http://p.example:8080"}, server("http://p.example:8080/")},
        {"the login travels in the URL", {"http://u:p@p.example:8080"}, server("http://u:p@p.example:8080/")},
        {"an https proxy", {"https://p.example"}, server("https://p.example/")},
        {"GNOME's socks is SOCKS 5 resolving names", {"socks://p.example:1080"}, server("socks5h://p.example:1080")},
        {"a SOCKS version kept", {"socks4a://p.example:1080"}, server("socks4a://p.example:1080")},
        {"unusable answers passed over",
         {"ftp://p.example", "p.example:3128", "http://q.example"},
         server("http://q.example/")},
        {"nothing usable", {"ftp://p.example", "http://bad host"}, std::nullopt},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(http::proxy_from_lookup(c.answer), c.expected) << c.what;
    }
}

TEST(ProxyRoutesTest, InvalidManualProxiesFailInOrder)
{
    auto const bad = std::string{"http://[::1"};
    auto const good = std::string{"http://h.example"};
    struct Case
    {
        std::optional<std::string> http_proxy;
        std::optional<std::string> https_proxy;
        char const* prefix;
    };
    for (auto const& c : {Case{bad, bad, "Invalid HTTP proxy: "}, Case{bad, good, "Invalid HTTP proxy: "},
                          Case{"socks5h://bad host:1080", good, "Invalid HTTP proxy: "},
                          Case{good, bad, "Invalid HTTPS proxy: "}, Case{std::nullopt, bad, "Invalid HTTPS proxy: "}}) {
        auto const routes = http::proxy_routes_for(manual(c.http_proxy, c.https_proxy), reader({}));
        ASSERT_FALSE(routes);
        EXPECT_TRUE(routes.error().message.starts_with(c.prefix)) << routes.error().message;
        EXPECT_GT(routes.error().message.size(), std::string_view{c.prefix}.size()) << "the URL layer's reason";
    }
}

TEST(ProxyRoutesTest, AnUnusableVariableIsWarnedAboutOnceByNameWithoutItsPassword)
{
    auto capture = LogCapture{"warn"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    auto const environment =
        reader({{"ALL_PROXY", "gopher://user:secret@proxy.example"}, {"https_proxy", "socks5h://user:secret@[::1"}});

    EXPECT_EQ(http::system_proxy_routes(environment), ProxyRoutes{.follows_system = true});
    EXPECT_EQ(http::system_proxy_routes(environment), ProxyRoutes{.follows_system = true})
        << "a second client of the same process";

    auto const lines = capture.lines_without_time();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_TRUE(lines[0].starts_with(" WARN corvantile_core::http: Ignoring the proxy in ALL_PROXY: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(" WARN corvantile_core::http: Ignoring the proxy in https_proxy: ")) << lines[1];
    EXPECT_NE(lines[1].find("\"socks5h://***@[::1\""), std::string::npos) << lines[1];
    for (auto const& line : lines) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

} // namespace
} // namespace corvantile::test
