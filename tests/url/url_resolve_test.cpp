#include "core/url/url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Resolving references against a base URL, as playlists, manifests and redirects need it. Expected results are
// those of the URL Standard (its examples, the web-platform URL test data and RFC 3986's reference examples).

namespace corvantile::test {
namespace {

using url::Url;
using url::UrlErrorKind;

struct Case
{
    std::string_view reference;
    std::string_view href;
};

void expect_resolved(std::string_view base_text, std::vector<Case> const& cases)
{
    auto const base = Url::parse(base_text);
    ASSERT_TRUE(base.has_value()) << base.error().message;
    for (auto const& [reference, href] : cases) {
        auto const resolved = base->resolve(reference);
        ASSERT_TRUE(resolved.has_value()) << "reference: " << reference << "\nerror: " << resolved.error().message;
        EXPECT_EQ(resolved->href(), href) << "reference: \"" << reference << "\" against " << base_text;
    }
}

TEST(UrlResolveTest, RelativePathsReplaceTheLastSegmentAndDropQueryAndFragment)
{
    auto const rfc_examples = std::vector<Case>{
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"g?y", "http://a/b/c/g?y"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"%2e%2E/g", "http://a/b/g"},
        {".%2e/%2E./g", "http://a/g"},
    };
    expect_resolved("http://a/b/c/d;p?q#f", rfc_examples);
}

TEST(UrlResolveTest, PathsQueriesAndFragmentsKeepWhatComesBeforeThem)
{
    auto const rfc_examples = std::vector<Case>{
        {"/g", "http://a/g"},         {"/./g", "http://a/g"},     {"/../g", "http://a/g"},
        {"?y", "http://a/b/c/d;p?y"}, {"?", "http://a/b/c/d;p?"}, {"#s", "http://a/b/c/d;p?q#s"},
        {"#", "http://a/b/c/d;p?q#"}, {"", "http://a/b/c/d;p?q"}, {" \t ", "http://a/b/c/d;p?q"},
    };
    expect_resolved("http://a/b/c/d;p?q#f", rfc_examples);
    auto const example_org = std::vector<Case>{
        {"#β", "http://example.org/foo/bar#%CE%B2"},        {"#/", "http://example.org/foo/bar#/"},
        {"#\\", "http://example.org/foo/bar#\\"},           {"#;?", "http://example.org/foo/bar#;?"},
        {"?a=b&c=d", "http://example.org/foo/bar?a=b&c=d"}, {"??a=b&c=d", "http://example.org/foo/bar??a=b&c=d"},
        {"? x ", "http://example.org/foo/bar?%20x"},
    };
    expect_resolved("http://example.org/foo/bar", example_org);
    auto const fragment_base = std::vector<Case>{
        {"#link", "https://example.org/#link"},
    };
    expect_resolved("https://example.org/##link", fragment_base);
}

TEST(UrlResolveTest, SchemeRelativeAndAbsoluteReferencesReplaceTheHost)
{
    auto const example_org = std::vector<Case>{
        {"//foo/bar", "http://foo/bar"},
        {"\\\\x\\hello", "http://x/hello"},
        {"///x/y", "http://x/y"},
        {"//user:pw@cdn.example.com:81/a", "http://user:pw@cdn.example.com:81/a"},
        {"https://cdn.example.com/seg.ts", "https://cdn.example.com/seg.ts"},
        {"HTTPS://CDN.example.com", "https://cdn.example.com/"},
        {"https:example.com/", "https://example.com/"},
        {"https:/example.com/", "https://example.com/"},
        {"http://www.example2.com", "http://www.example2.com/"},
        {"http:\\\\foo.com\\", "http://foo.com/"},
    };
    expect_resolved("http://example.org/foo/bar", example_org);
    auto const https_base = std::vector<Case>{
        {"//cdn.example.com/s.ts", "https://cdn.example.com/s.ts"},
    };
    expect_resolved("https://example.org/a/b", https_base);
}

TEST(UrlResolveTest, SameSchemeWithoutSlashesIsRelative)
{
    auto const example_org = std::vector<Case>{
        {"http:foo.com", "http://example.org/foo/foo.com"},
        {"http:/example.com/", "http://example.org/example.com/"},
        {"HTTP:g", "http://example.org/foo/g"},
        {"http:", "http://example.org/foo/bar"},
        {"http::@c:29", "http://example.org/foo/:@c:29"},
        {"http:[61:27]/:foo", "http://example.org/foo/[61:27]/:foo"},
        {"http:?x", "http://example.org/foo/bar?x"},
    };
    expect_resolved("http://example.org/foo/bar", example_org);
}

TEST(UrlResolveTest, OddLookingRelativeReferencesAreJustPaths)
{
    auto const example_org = std::vector<Case>{
        {"\t   :foo.com   \n", "http://example.org/foo/:foo.com"},
        {" foo.com  ", "http://example.org/foo/foo.com"},
        {":foo.com/", "http://example.org/foo/:foo.com/"},
        {":foo.com\\", "http://example.org/foo/:foo.com/"},
        {":", "http://example.org/foo/:"},
        {":#", "http://example.org/foo/:#"},
        {"::23", "http://example.org/foo/::23"},
        {"[61:24:74]:98", "http://example.org/foo/[61:24:74]:98"},
        {"/a/ /c", "http://example.org/a/%20/c"},
        {"/a%2fc", "http://example.org/a%2fc"},
        {"\\x", "http://example.org/x"},
        {"/:23", "http://example.org/:23"},
        {"1:2.ts", "http://example.org/foo/1:2.ts"},
    };
    expect_resolved("http://example.org/foo/bar", example_org);
    auto const example_com = std::vector<Case>{
        {"中/test.txt", "http://www.example.com/%E4%B8%AD/test.txt"},
        {"../aaa/test.txt", "http://www.example.com/aaa/test.txt"},
    };
    expect_resolved("http://www.example.com/test", example_com);
}

TEST(UrlResolveTest, CredentialsAndPortOfTheBaseAreKept)
{
    auto const with_credentials = std::vector<Case>{
        {"", "http://user:pass@example.org:21/smth"},
        {"/some/path", "http://user:pass@example.org:21/some/path"},
        {"other", "http://user:pass@example.org:21/other"},
    };
    expect_resolved("http://user:pass@example.org:21/smth", with_credentials);
    auto const ipv6_with_port = std::vector<Case>{
        {"seg-1.ts", "http://[::1]:8080/live/seg-1.ts"},
        {"?token=x", "http://[::1]:8080/live/index.m3u8?token=x"},
    };
    expect_resolved("http://[::1]:8080/live/index.m3u8?token=abc", ipv6_with_port);
}

TEST(UrlResolveTest, PlaylistStyleReferences)
{
    auto const playlist = std::vector<Case>{
        {"720p/index.m3u8", "https://cdn.example.com/vod/720p/index.m3u8"},
        {"../audio/en.m3u8", "https://cdn.example.com/audio/en.m3u8"},
        {"seg 1.ts", "https://cdn.example.com/vod/seg%201.ts"},
        {"/keys/k.bin?x=1", "https://cdn.example.com/keys/k.bin?x=1"},
    };
    expect_resolved("https://cdn.example.com/vod/master.m3u8?sig=1#t", playlist);
}

TEST(UrlResolveTest, FailuresNameTheReference)
{
    auto const base = Url::parse("http://example.org/foo/bar");
    ASSERT_TRUE(base.has_value());
    struct Failure
    {
        std::string_view reference;
        UrlErrorKind kind;
    };
    for (auto const& [reference, kind] : std::vector<Failure>{
             {"ftp://example.com/", UrlErrorKind::UnsupportedScheme},
             {"mailto:someone@example.com", UrlErrorKind::UnsupportedScheme},
             {"https:", UrlErrorKind::MissingHost},
             {"//", UrlErrorKind::MissingHost},
             {"//a b/", UrlErrorKind::InvalidHost},
             {"http://f:b/c", UrlErrorKind::InvalidPort},
             {"//[::1/x", UrlErrorKind::InvalidHost},
         }) {
        auto const resolved = base->resolve(reference);
        ASSERT_FALSE(resolved.has_value()) << "reference: " << reference << "\nresolved as: " << resolved->href();
        EXPECT_EQ(resolved.error().kind, kind) << "reference: " << reference;
        EXPECT_NE(resolved.error().message.find(std::string{"\""} + std::string{reference} + "\""), std::string::npos)
            << resolved.error().message;
    }
}

} // namespace
} // namespace corvantile::test
