#include "core/http/client.hpp"
#include "tests/http/client_fixture.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_certificates.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace corvantile::test {
namespace {

using http::ErrorKind;

class ClientTlsNet : public ClientNetFixture
{
protected:
    void SetUp() override { tls_server_.serve("/file", Resource::bytes("secret")); }

    http::Result<Fetched> fetch_with(std::optional<std::filesystem::path> extra_ca)
    {
        auto options = http::ClientOptions{};
        options.extra_ca_file = std::move(extra_ca);
        auto client = http::Client::create(std::move(options));
        if (!client) {
            return client.error();
        }
        auto request = http::Request{};
        request.url = tls_server_.url("/file");
        return get(*client, request);
    }

    HttpTestServer tls_server_{HttpTestServer::Options{.https = true}};
};

TEST_F(ClientTlsNet, VerifiesTheServerAgainstTheExtraAuthority)
{
    auto const fetched = fetch_with(tls_server_.ca_file());

    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->body, "secret");
}

TEST_F(ClientTlsNet, RefusesAServerItCannotVerify)
{
    struct Case
    {
        char const* what;
        std::optional<std::filesystem::path> extra_ca;
    };
    auto const sandbox = Sandbox{};
    // Another throwaway authority: trusted, but not the one that signed the server's certificate.
    auto const other_ca = sandbox / "other-ca.pem";
    write_pem_file(other_ca, make_test_certificates().ca_pem);

    for (auto const& c : {Case{"system authorities only", std::nullopt}, Case{"another authority", other_ca}}) {
        auto const fetched = fetch_with(c.extra_ca);
        ASSERT_FALSE(fetched) << c.what;
        EXPECT_EQ(fetched.error().kind, ErrorKind::Tls) << c.what << ": " << fetched.error().message;
        EXPECT_NE(fetched.error().message.find("certificate"), std::string::npos) << fetched.error().message;
    }
    EXPECT_EQ(tls_server_.requests().size(), 0U);
}

TEST_F(ClientTlsNet, AnUnreadableAuthorityFileFailsTheBuild)
{
    auto options = http::ClientOptions{};
    options.extra_ca_file = "/nonexistent/ca.pem";

    auto const client = http::Client::create(std::move(options));

    ASSERT_FALSE(client);
    EXPECT_NE(client.error().message.find("/nonexistent/ca.pem"), std::string::npos) << client.error().message;
}

} // namespace
} // namespace corvantile::test
