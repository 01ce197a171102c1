#include "core/url/url.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// What callers read from a parsed URL: its parts, the origin that decides where credentials may go, the redacted
// form for logs and the decoded last segment for file names.

namespace corvantile::test {
namespace {

using url::Origin;
using url::Url;
using url::UrlErrorKind;

Url parsed(std::string_view text)
{
    auto result = Url::parse(text);
    EXPECT_TRUE(result.has_value()) << text << ": " << (result ? "" : result.error().message);
    return result.value();
}

TEST(UrlPartsTest, EveryPartIsReadInItsSerialisedForm)
{
    auto const url = parsed("HTTPS://Us%65r:p@ss@BÜCHER.de:8443/a%20b/c d?x='1'#frag ment");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.username(), "Us%65r");
    EXPECT_EQ(url.password(), "p%40ss");
    EXPECT_EQ(url.host(), "xn--bcher-kva.de");
    EXPECT_EQ(url.port(), 8443);
    EXPECT_EQ(url.port_or_default(), 8443);
    EXPECT_EQ(url.path(), "/a%20b/c%20d");
    EXPECT_EQ(url.query(), "x=%271%27");
    EXPECT_EQ(url.fragment(), "frag%20ment");
    EXPECT_TRUE(url.has_credentials());
    EXPECT_EQ(url.href(), "https://Us%65r:p%40ss@xn--bcher-kva.de:8443/a%20b/c%20d?x=%271%27#frag%20ment");
}

TEST(UrlPartsTest, AbsentAndEmptyPartsAreTold)
{
    auto const bare = parsed("http://example.com");
    EXPECT_EQ(bare.port(), std::nullopt);
    EXPECT_EQ(bare.port_or_default(), 80);
    EXPECT_EQ(bare.path(), "/");
    EXPECT_EQ(bare.query(), std::nullopt);
    EXPECT_EQ(bare.fragment(), std::nullopt);
    EXPECT_EQ(bare.username(), "");
    EXPECT_FALSE(bare.has_credentials());

    auto const empty = parsed("https://example.com:443/?#");
    EXPECT_EQ(empty.port(), std::nullopt);
    EXPECT_EQ(empty.port_or_default(), 443);
    EXPECT_EQ(empty.query(), "");
    EXPECT_EQ(empty.fragment(), "");

    EXPECT_TRUE(parsed("http://:secret@example.com/").has_credentials());
    EXPECT_FALSE(parsed("http://:@example.com/").has_credentials());
}

TEST(UrlPartsTest, PathSegmentsAndTheDecodedLastSegment)
{
    struct Case
    {
        std::string_view url;
        std::vector<std::string> segments;
        std::string last_decoded;
    };
    for (auto const& [text, segments, last_decoded] : std::vector<Case>{
             {"http://h", {""}, ""},
             {"http://h/files/report%20final.pdf", {"files", "report%20final.pdf"}, "report final.pdf"},
             {"http://h/dir/sub/", {"dir", "sub", ""}, ""},
             {"http://h/a%2Fb", {"a%2Fb"}, "a/b"},
             {"http://h/%E9t%E9.txt", {"%E9t%E9.txt"}, "\xE9t\xE9.txt"},
             {"http://h/x/%2E%2E%2E", {"x", "%2E%2E%2E"}, "..."},
             {"http://h/caf%C3%A9%zz.zip?name=x.zip#y", {"caf%C3%A9%zz.zip"}, "caf\xC3\xA9%zz.zip"},
             {"http://h//a", {"", "a"}, "a"},
         }) {
        auto const url = parsed(text);
        EXPECT_EQ(url.path_segments(), segments) << text;
        EXPECT_EQ(url.last_path_segment_decoded(), last_decoded) << text;
    }
}

TEST(UrlPartsTest, OriginIsSchemeHostAndEffectivePort)
{
    EXPECT_EQ(parsed("https://user:pw@Example.com/a?b#c").origin(), (Origin{"https", "example.com", 443}));
    EXPECT_EQ(parsed("http://example.com:8080/").origin(), (Origin{"http", "example.com", 8080}));

    // Same origin: the port written out or left to the default makes no difference.
    EXPECT_EQ(parsed("https://example.com:443/x").origin(), parsed("https://example.com/y").origin());
    // Different origins: another scheme, host or port, and a subdomain is another host.
    EXPECT_NE(parsed("http://example.com/").origin(), parsed("https://example.com/").origin());
    EXPECT_NE(parsed("https://example.com/").origin(), parsed("https://example.com:8443/").origin());
    EXPECT_NE(parsed("https://example.com/").origin(), parsed("https://cdn.example.com/").origin());

    EXPECT_EQ(parsed("https://example.com:443/").origin().to_string(), "https://example.com");
    EXPECT_EQ(parsed("http://[::1]:8080/").origin().to_string(), "http://[::1]:8080");
    EXPECT_EQ(parsed("http://example.com:443/").origin().to_string(), "http://example.com:443");
}

TEST(UrlPartsTest, RedactedFormDropsUserAndPasswordOnly)
{
    EXPECT_EQ(parsed("https://user:secret@example.com:8443/a?b=1#c").redacted(), "https://example.com:8443/a?b=1#c");
    EXPECT_EQ(parsed("https://:secret@example.com/").redacted(), "https://example.com/");
    EXPECT_EQ(parsed("https://example.com/").redacted(), "https://example.com/");

    // Texts that were never parsed, as commands log them: the password goes whether or not the text parses.
    EXPECT_EQ(url::redacted_link("https://user:secret@example.com/a"), "https://example.com/a");
    EXPECT_EQ(url::redacted_link("https://user:secret@exa mple.com/a@b"), "https://exa mple.com/a@b");
    EXPECT_EQ(url::redacted_link("ftp://user:secret@example.com/"), "ftp://example.com/");
    EXPECT_EQ(url::redacted_link("not a link"), "not a link");
}

TEST(UrlPartsTest, WithoutFragmentKeepsEverythingElse)
{
    auto const url = parsed("https://u:p@example.com/a?b#c");
    EXPECT_EQ(url.without_fragment().href(), "https://u:p@example.com/a?b");
    EXPECT_EQ(url.without_fragment().fragment(), std::nullopt);
    EXPECT_EQ(parsed("https://example.com/a#").without_fragment().href(), "https://example.com/a");
}

TEST(UrlPartsTest, EqualityComparesTheSerialisedForm)
{
    EXPECT_EQ(parsed("HTTP://EXAMPLE.COM:80"), parsed("http://example.com/"));
    EXPECT_NE(parsed("http://example.com/?"), parsed("http://example.com/"));
    EXPECT_NE(parsed("http://example.com/#"), parsed("http://example.com/"));
}

TEST(UrlPartsTest, ErrorMessagesQuoteTheTextWithoutItsPassword)
{
    auto const missing = Url::parse("example.com/a.zip");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "no scheme (a link must begin with http:// or https://): \"example.com/a.zip\"");

    auto const scheme = Url::parse("ftp://example.com/a.zip");
    ASSERT_FALSE(scheme.has_value());
    EXPECT_EQ(scheme.error().message,
              "unsupported scheme \"ftp\" (only http and https are accepted): \"ftp://example.com/a.zip\"");

    auto const host = Url::parse("https://user:hunter2@exa mple.com/a");
    ASSERT_FALSE(host.has_value());
    EXPECT_EQ(host.error().kind, UrlErrorKind::InvalidHost);
    EXPECT_EQ(host.error().message.find("hunter2"), std::string::npos) << host.error().message;
    EXPECT_NE(host.error().message.find("\"https://***@exa mple.com/a\""), std::string::npos) << host.error().message;

    auto const controls = Url::parse("http://a\x01z/\n");
    ASSERT_FALSE(controls.has_value());
    EXPECT_NE(controls.error().message.find("\"http://a\\x01z/\\x0A\""), std::string::npos) << controls.error().message;

    auto const long_text = Url::parse("gopher://" + std::string(5000, 'a'));
    ASSERT_FALSE(long_text.has_value());
    EXPECT_LT(long_text.error().message.size(), 400U);
    EXPECT_NE(long_text.error().message.find("...\""), std::string::npos);
}

TEST(UrlPartsTest, ValueOfAFailedResultThrowsWithTheMessage)
{
    try {
        (void)Url::parse("example.com").value();
        FAIL() << "value() of a failure returned";
    } catch (std::invalid_argument const& error) {
        EXPECT_NE(std::string{error.what()}.find("\"example.com\""), std::string::npos);
    }
}

} // namespace
} // namespace corvantile::test
