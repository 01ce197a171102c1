#include "core/storage/credential_matching.hpp"

#include "types/site_credential.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantile::test {
namespace {

struct MatchCase
{
    char const* domain;
    char const* protocol;
    char const* url;
    bool matches;
};

TEST(CredentialMatching, HostsMatchTheirDomainAndEveryNameBelowIt)
{
    auto const cases = std::vector<MatchCase>{
        {"example.com", "any", "https://example.com/a.zip", true},
        {"example.com", "any", "https://files.example.com/a.zip", true},
        {"example.com", "any", "http://b.a.example.com/a.zip", true},
        {"example.com", "any", "https://myexample.com/a.zip", false},
        {"example.com", "any", "https://example.com.evil.net/a.zip", false},
        {"*.example.com", "any", "https://example.com/", true},
        {"*.example.com", "any", "https://a.example.com/", true},
        {"*.example.com", "any", "https://badexample.com/", false},
        {"*.", "any", "https://example.com/", false},
        {"", "any", "https://example.com/", false},
        {"Example.COM", "any", "https://EXAMPLE.com/", true},
        // Only the host counts.
        {"example.com", "any", "https://user:secret@example.com:8443/a?b=c#d", true},
        {"example.com", "any", "https://example.org/?next=example.com", false},
        // International names compare in their punycode form.
        {"xn--bcher-kva.de", "any", "https://Bücher.de/buch", true},
        {"bücher.de", "any", "https://bücher.de/buch", false},
        {"[::1]", "any", "http://[::1]:8080/a", true},
        {"127.0.0.1", "any", "http://127.0.0.1/a", true},
        // The protocol is a scheme, any letter case, or exactly "any".
        {"example.com", "https", "https://example.com/", true},
        {"example.com", "https", "http://example.com/", false},
        {"example.com", "HTTPS", "https://example.com/", true},
        {"example.com", "ANY", "https://example.com/", false},
        {"example.com", "ANY", "http://example.com/", false},
        // What does not parse matches nothing.
        {"example.com", "any", "example.com/a.zip", false},
        {"example.com", "any", "not a url", false},
        {"example.com", "any", "ftp://example.com/a.zip", false},
    };
    for (auto const& c : cases) {
        auto credential = types::SiteCredential{};
        credential.domain = c.domain;
        credential.protocol = c.protocol;
        EXPECT_EQ(storage::site_credential_matches(credential, c.url), c.matches)
            << c.domain << " / " << c.protocol << " / " << c.url;
    }
}

TEST(CredentialMatching, ADisabledLoginNeverMatches)
{
    auto credential = types::SiteCredential{};
    credential.domain = "example.com";
    credential.protocol = "any";
    credential.enabled = false;

    EXPECT_FALSE(storage::site_credential_matches(credential, "https://example.com/"));
}

} // namespace
} // namespace corvantile::test
