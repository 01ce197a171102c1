#include "core/http/client.hpp"
#include "core/http/default_client.hpp"
#include "tests/http/client_fixture.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using namespace std::chrono_literals;
using http::ErrorKind;

class ClientRequestNet : public ClientNetFixture
{};

TEST_F(ClientRequestNet, SendsTheFixedHeadersTheCallersHeadersAndBasicAuth)
{
    server().serve("/h", Resource::bytes("ok"));
    auto const client = make_client(http::add_default_user_agent({}));
    auto request = http::Request{};
    request.url = server().url("/h");
    request.headers = {{"X-Test", "value 1"}, {"Referer", "https://example.com/page"}};
    request.basic_auth = http::BasicAuth{.user = "user", .password = "p:ss word"};

    auto const fetched = get(client, request);

    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->body, "ok");
    auto const sent = server().last_request("/h");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "GET");
    EXPECT_EQ(sent->header("User-Agent"), std::string{http::DefaultUserAgent});
    EXPECT_EQ(sent->header("Accept"), "*/*");
    EXPECT_EQ(sent->header("Accept-Encoding"), std::nullopt);
    EXPECT_EQ(sent->header("Cookie"), std::nullopt);
    EXPECT_EQ(sent->header("X-Test"), "value 1");
    EXPECT_EQ(sent->header("Referer"), "https://example.com/page");
    EXPECT_EQ(sent->header("Authorization"), basic_authorization({"user", "p:ss word"}));
}

TEST_F(ClientRequestNet, SendsMediaHeadersEvenWithEmptyValuesAndLetsTheCallerReplaceAccept)
{
    server().serve("/m", Resource::bytes("ok"));
    auto request = http::Request{};
    request.url = server().url("/m");
    request.headers = http::media_request_headers(std::string{}, std::string{"https://site.example/"});
    request.headers.emplace_back("Accept", "video/*");

    ASSERT_TRUE(get(make_client(), request));

    auto const sent = server().last_request("/m");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Cookie"), "");
    EXPECT_EQ(sent->header("Referer"), "https://site.example/");
    EXPECT_EQ(sent->header("Accept"), "video/*");
    EXPECT_EQ(sent->header("User-Agent"), std::nullopt) << "a client without add_default_user_agent sends none";
}

TEST_F(ClientRequestNet, DeliversStatusHeadersAndBodyOfEveryStatusWithoutTreatingItAsAnError)
{
    auto const body = numbered_bytes(300 * 1024 + 17);
    server().serve("/file", Resource::bytes(body).header("X-Multi", "a").header("X-Multi", "b"));
    server().serve("/missing", Resource::status(404));

    auto const file = get(server().url("/file"));
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->status, 200U);
    EXPECT_FALSE(file->body_error);
    EXPECT_TRUE(file->body == body) << "body of " << file->body.size() << " bytes differs";
    EXPECT_EQ(file->headers.get("content-length"), std::to_string(body.size()));
    EXPECT_EQ(file->headers.get_all("x-multi"), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(file->final_url, server().url("/file"));

    auto const missing = get(server().url("/missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404U);
    EXPECT_EQ(missing->body, "404 Not Found\n");
}

TEST_F(ClientRequestNet, HeadGivesHeadersAndAnEmptyBody)
{
    server().serve("/h", Resource::bytes(numbered_bytes(5000)));
    auto request = http::Request{};
    request.method = http::Method::Head;
    request.url = server().url("/h");

    auto const fetched = get(make_client(), request);

    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->status, 200U);
    EXPECT_EQ(fetched->headers.get("Content-Length"), "5000");
    EXPECT_EQ(fetched->headers.get("Accept-Ranges"), "bytes");
    EXPECT_EQ(fetched->body, "");
    EXPECT_FALSE(fetched->body_error);
    EXPECT_EQ(server().last_request("/h")->method, "HEAD");
}

TEST_F(ClientRequestNet, RefusesBadRequestsBeforeSendingAnything)
{
    struct Case
    {
        char const* what;
        std::string url;
        http::HeaderList headers;
        ErrorKind kind;
    };
    auto const url = server().url("/never");
    auto const cases = std::vector<Case>{
        {"CR in a value", url, {{"X-A", "a\rInjected: 1"}}, ErrorKind::InvalidRequest},
        {"LF in a value", url, {{"Cookie", "a=1\nInjected: 1"}}, ErrorKind::InvalidRequest},
        {"NUL in a value", url, {{"Referer", std::string{"a\0b", 3}}}, ErrorKind::InvalidRequest},
        {"space in a name", url, {{"X A", "1"}}, ErrorKind::InvalidRequest},
        {"colon in a name", url, {{"X-A:", "1"}}, ErrorKind::InvalidRequest},
        {"empty name", url, {{"", "1"}}, ErrorKind::InvalidRequest},
        {"CR LF in a name", url, {{"X-A\r\nInjected", "1"}}, ErrorKind::InvalidRequest},
        {"ftp URL", "ftp://127.0.0.1/never", {}, ErrorKind::ProtocolRefused},
        {"file URL", "file:///etc/passwd", {}, ErrorKind::ProtocolRefused},
        {"no URL", "not a url", {}, ErrorKind::InvalidRequest},
    };
    auto const client = make_client();
    for (auto const& c : cases) {
        auto request = http::Request{};
        request.url = c.url;
        request.headers = c.headers;
        auto const fetched = get(client, request);
        ASSERT_FALSE(fetched) << c.what;
        EXPECT_EQ(fetched.error().kind, c.kind) << c.what << ": " << fetched.error().message;
        EXPECT_FALSE(fetched.error().message.empty()) << c.what;
    }
    EXPECT_EQ(server().accepted_connections(), 0U);
}

TEST_F(ClientRequestNet, ReportsAConnectionFailureWithLibcurlsText)
{
    auto port = std::uint16_t{0};
    {
        // A port that was just free and has nobody listening on it now.
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor acceptor{io, {boost::asio::ip::address_v4::loopback(), 0}};
        port = acceptor.local_endpoint().port();
    }

    auto const fetched = get("http://127.0.0.1:" + std::to_string(port) + "/");

    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, ErrorKind::Connect);
    EXPECT_TRUE(fetched.error().message.starts_with("Failed to connect to 127.0.0.1 port")) << fetched.error().message;
}

TEST_F(ClientRequestNet, AHeaderLineOverLibcurlsLimitFailsAsTooLarge)
{
    // libcurl takes header lines of up to 100 KiB.
    server().serve("/fits", Resource::bytes("body").long_header(90 * 1024));
    server().serve("/too-long", Resource::bytes("body").long_header(200 * 1024));

    auto const fits = get(server().url("/fits"));
    ASSERT_TRUE(fits) << fits.error().message;
    EXPECT_EQ(fits->body, "body");
    EXPECT_EQ(fits->headers.get("X-Long").value_or("").size(), 90U * 1024U - 8U);

    auto const too_long = get(server().url("/too-long"));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().kind, ErrorKind::Other);
    EXPECT_EQ(too_long.error().message, "Response header too large");
}

TEST_F(ClientRequestNet, ABodyCutShortDeliversItsBytesAndThenTheError)
{
    auto const body = numbered_bytes(100'000);
    server().serve("/cut", Resource::bytes(body).close_after(40'000));

    auto const fetched = get(server().url("/cut"));

    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_TRUE(fetched->body == body.substr(0, 40'000)) << fetched->body.size() << " bytes";
    ASSERT_TRUE(fetched->body_error);
    EXPECT_EQ(fetched->body_error->kind, ErrorKind::Other);
    EXPECT_NE(fetched->body_error->message.find("60000 bytes remaining"), std::string::npos)
        << fetched->body_error->message;
}

} // namespace
} // namespace corvantile::test
