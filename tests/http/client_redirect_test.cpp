#include "core/http/client.hpp"
#include "tests/http/client_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using http::ErrorKind;

class ClientRedirectNet : public ClientNetFixture
{
protected:
    http::Request request_for(std::string const& path)
    {
        auto request = http::Request{};
        request.url = server().url(path);
        return request;
    }
};

TEST_F(ClientRedirectNet, FollowsTenRedirectsOverOneConnectionAndReportsTheFinalUrl)
{
    server().serve_redirect_chain("/hop", 10, "/final");
    server().serve("/final", Resource::bytes("done"));

    auto const fetched = get(make_client(), request_for("/hop"));

    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->status, 200U);
    EXPECT_EQ(fetched->body, "done");
    EXPECT_EQ(fetched->final_url, server().url("/final"));
    EXPECT_EQ(server().request_count("/hop-9"), 1U);
    EXPECT_EQ(server().request_count("/final"), 1U);
    EXPECT_EQ(server().accepted_connections(), 1U) << "the hops reuse the pooled connection";
}

TEST_F(ClientRedirectNet, TheEleventhRedirectFailsTheRequest)
{
    server().serve_redirect_chain("/hop", 11, "/final");
    server().serve("/final", Resource::bytes("done"));

    auto const fetched = get(make_client(), request_for("/hop"));

    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::TooManyRedirects);
    EXPECT_NE(fetched.error().message.find("Too many redirects"), std::string::npos);
    EXPECT_EQ(server().request_count("/hop-10"), 1U);
    EXPECT_EQ(server().request_count("/final"), 0U);
}

TEST_F(ClientRedirectNet, FollowsEveryRedirectStatusKeepingTheMethod)
{
    server().serve("/final", Resource::bytes("done"));
    auto const client = make_client();
    for (auto const status : {301U, 302U, 303U, 307U, 308U}) {
        auto const path = "/moved-" + std::to_string(status);
        server().serve(path, Resource::redirect("/final", status));
        for (auto const method : {http::Method::Get, http::Method::Head}) {
            auto request = request_for(path);
            request.method = method;
            auto const fetched = get(client, request);
            ASSERT_TRUE(fetched) << status << ": " << fetched.error().message;
            EXPECT_EQ(fetched->status, 200U) << status;
            EXPECT_EQ(fetched->final_url, server().url("/final")) << status;
            EXPECT_EQ(server().last_request("/final")->method, method == http::Method::Head ? "HEAD" : "GET") << status;
        }
    }
}

TEST_F(ClientRedirectNet, ReportsOnlyTheFinalResponsesStatusAndHeaders)
{
    server().serve("/old", Resource::redirect("/new", 301).header("X-Hop", "1").set_cookie("hop=1"));
    server().serve("/new", Resource::bytes("new").header("X-Final", "yes"));

    auto const fetched = get(make_client(), request_for("/old"));

    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->status, 200U);
    EXPECT_EQ(fetched->headers.get("X-Final"), "yes");
    EXPECT_FALSE(fetched->headers.contains("X-Hop"));
    EXPECT_FALSE(fetched->headers.contains("Set-Cookie"));
    EXPECT_FALSE(fetched->headers.contains("Location"));
    EXPECT_EQ(fetched->body, "new");
    EXPECT_EQ(server().last_request("/new")->header("Cookie"), std::nullopt) << "the client keeps no cookies";
}

TEST_F(ClientRedirectNet, RefusesARedirectToAnotherScheme)
{
    server().serve("/to-ftp", Resource::redirect("ftp://127.0.0.1/file.bin"));
    server().serve("/to-file", Resource::redirect("file:///etc/passwd"));
    auto const client = make_client();

    for (auto const* path : {"/to-ftp", "/to-file"}) {
        auto const fetched = get(client, request_for(path));
        ASSERT_FALSE(fetched) << path;
        EXPECT_EQ(fetched.error().kind, ErrorKind::ProtocolRefused) << path << ": " << fetched.error().message;
    }
}

TEST_F(ClientRedirectNet, ARedirectWithoutLocationIsTheAnswer)
{
    server().serve("/nowhere", Resource::status(302));

    auto const fetched = get(make_client(), request_for("/nowhere"));

    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->status, 302U);
}

// Credentials given for one origin (scheme, host, port) must never reach another.
TEST_F(ClientRedirectNet, AuthAndCookiesStayWithTheirOrigin)
{
    auto tls_server = HttpTestServer{HttpTestServer::Options{.https = true}};
    tls_server.serve("/landing", Resource::bytes("tls"));
    server().serve("/landing", Resource::bytes("plain"));
    server().serve("/same", Resource::redirect("/landing"));
    server().serve("/other-host", Resource::redirect(server().localhost_url("/landing")));
    server().serve("/to-https", Resource::redirect(tls_server.url("/landing")));
    server().serve("/away-and-back", Resource::redirect(server().localhost_url("/back")));
    server().serve("/back", Resource::redirect(server().url("/landing")));

    struct Case
    {
        char const* start;
        HttpTestServer* landing_server;
        bool credentials_expected;
    };
    auto const cases = std::vector<Case>{
        {"/same", &server(), true},
        {"/other-host", &server(), false}, // localhost instead of 127.0.0.1
        {"/to-https", &tls_server, false}, // same host, other scheme and port
        {"/away-and-back", &server(), true},
    };
    auto const client = make_client();
    for (auto const& c : cases) {
        server().reset_records();
        tls_server.reset_records();
        auto request = request_for(c.start);
        request.basic_auth = http::BasicAuth{.user = "user", .password = "secret"};
        request.headers = {{"Cookie", "session=1"}, {"X-Other", "kept"}};

        auto const fetched = get(client, request);

        ASSERT_TRUE(fetched) << c.start << ": " << fetched.error().message;
        auto const first = server().last_request(c.start);
        ASSERT_TRUE(first) << c.start;
        EXPECT_EQ(first->header("Authorization"), basic_authorization({"user", "secret"})) << c.start;
        EXPECT_EQ(first->header("Cookie"), "session=1") << c.start;
        auto const landing = c.landing_server->last_request("/landing");
        ASSERT_TRUE(landing) << c.start;
        EXPECT_EQ(landing->header("X-Other"), "kept") << c.start;
        if (c.credentials_expected) {
            EXPECT_EQ(landing->header("Authorization"), basic_authorization({"user", "secret"})) << c.start;
            EXPECT_EQ(landing->header("Cookie"), "session=1") << c.start;
        } else {
            EXPECT_EQ(landing->header("Authorization"), std::nullopt) << c.start;
            EXPECT_EQ(landing->header("Cookie"), std::nullopt) << c.start;
        }
    }
    auto const back = server().last_request("/back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->header("Authorization"), std::nullopt) << "the foreign hop of /away-and-back";
    EXPECT_EQ(back->header("Cookie"), std::nullopt);
}

TEST_F(ClientRedirectNet, ACallersAuthorizationHeaderStaysWithItsOriginToo)
{
    server().serve("/start", Resource::redirect(server().localhost_url("/landing")));
    server().serve("/landing", Resource::bytes("ok"));
    auto request = request_for("/start");
    request.headers = {{"Authorization", "Bearer token"}};

    ASSERT_TRUE(get(make_client(), request));

    EXPECT_EQ(server().last_request("/start")->header("Authorization"), "Bearer token");
    EXPECT_EQ(server().last_request("/landing")->header("Authorization"), std::nullopt);
}

} // namespace
} // namespace corvantile::test
