#include "core/url/url.hpp"

#include <gtest/gtest.h>

#include <locale.h>

#include <string>
#include <string_view>
#include <vector>

// Parsing absolute http(s) URLs and writing them back. Expected results are those of the URL Standard; most
// cases come from its examples and from the web-platform URL test data.

namespace corvantile::test {
namespace {

using namespace std::string_view_literals;
using url::Url;
using url::UrlErrorKind;

struct Case
{
    std::string_view input;
    std::string_view href;
};

void expect_hrefs(std::vector<Case> const& cases)
{
    for (auto const& [input, href] : cases) {
        auto const parsed = Url::parse(input);
        ASSERT_TRUE(parsed.has_value()) << "input: " << input << "\nerror: " << parsed.error().message;
        EXPECT_EQ(parsed->href(), href) << "input: " << input;
        // Writing back and parsing again changes nothing.
        auto const again = Url::parse(parsed->href());
        ASSERT_TRUE(again.has_value()) << "href: " << href;
        EXPECT_EQ(again->href(), parsed->href());
    }
}

struct FailureCase
{
    std::string_view input;
    UrlErrorKind kind;
};

void expect_failures(std::vector<FailureCase> const& cases)
{
    for (auto const& [input, kind] : cases) {
        auto const parsed = Url::parse(input);
        ASSERT_FALSE(parsed.has_value()) << "input: " << input << "\nparsed as: " << parsed->href();
        EXPECT_EQ(parsed.error().kind, kind) << "input: " << input << "\nmessage: " << parsed.error().message;
    }
}

TEST(UrlParseTest, SchemeAndHostAreLowerCasedAndAnEmptyPathIsWrittenAsSlash)
{
    expect_hrefs({
        {"HTTP://EXAMPLE.com", "http://example.com/"},
        {"http://ExAmPlE.CoM", "http://example.com/"},
        {"HtTpS://Example.COM/A/B?Q=1#F", "https://example.com/A/B?Q=1#F"},
        {"http://example.com?x", "http://example.com/?x"},
        {"http://example.com#x", "http://example.com/#x"},
        {"http://example.com./", "http://example.com./"},
        {"http://./", "http://./"},
    });
}

TEST(UrlParseTest, TabsAndNewlinesAreRemovedAndControlsAndSpacesTrimmed)
{
    expect_hrefs({
        {"http://example\t.\norg", "http://example.org/"},
        {"h\tt\nt\rp://h\to\ns\rt:9\t0\n0\r0/p\ta\nt\rh?q\tu\ne\rry#f\tr\na\rg", "http://host:9000/path?query#frag"},
        {"\0\x1b\x04\x12 http://example.com/\x1f \r "sv, "http://example.com/"},
        {"  https://example.com/a b  ", "https://example.com/a%20b"},
        {"http://f:\n/c", "http://f/c"},
    });
}

TEST(UrlParseTest, DefaultAndEmptyPortsAreDropped)
{
    expect_hrefs({
        {"http://example.com:80/", "http://example.com/"},
        {"https://example.com:443/", "https://example.com/"},
        {"https://example.com:80/", "https://example.com:80/"},
        {"http://example.com:443/", "http://example.com:443/"},
        {"http://h:/", "http://h/"},
        {"http://f:0/c", "http://f:0/c"},
        {"http://f:00000000000000/c", "http://f:0/c"},
        {"http://f:00000000000000000000080/c", "http://f/c"},
        {"http://127.0.0.1:10100/relative_import.html", "http://127.0.0.1:10100/relative_import.html"},
        {"http://[2001::1]:80", "http://[2001::1]/"},
    });
}

TEST(UrlParseTest, BackslashesReadAsSlashesBeforeTheQuery)
{
    expect_hrefs({
        {"http:\\\\www.google.com\\foo", "http://www.google.com/foo"},
        {"http://example.com\\\\foo\\\\bar", "http://example.com//foo//bar"},
        {"http:\\\\a\\b:c\\d@foo.com\\", "http://a/b:c/d@foo.com/"},
        {"http://h/a\\b?c\\d#e\\f", "http://h/a/b?c\\d#e\\f"},
        {"http://foo.com/\\@", "http://foo.com//@"},
    });
}

TEST(UrlParseTest, AnyNumberOfSlashesMayFollowTheScheme)
{
    expect_hrefs({
        {"http:example.com/", "http://example.com/"},
        {"https:/example.com/", "https://example.com/"},
        {"http:///example.com/", "http://example.com/"},
        {"http:@www.example.com", "http://www.example.com/"},
        {"http:a:b@www.example.com", "http://a:b@www.example.com/"},
    });
}

TEST(UrlParseTest, DotSegmentsAreRemovedAlsoWhenPercentEncoded)
{
    expect_hrefs({
        {"http://example.com/././foo", "http://example.com/foo"},
        {"http://example.com/./.foo", "http://example.com/.foo"},
        {"http://example.com/foo/.", "http://example.com/foo/"},
        {"http://example.com/foo/./", "http://example.com/foo/"},
        {"http://example.com/foo/bar/..", "http://example.com/foo/"},
        {"http://example.com/foo/bar/../", "http://example.com/foo/"},
        {"http://example.com/foo/..bar", "http://example.com/foo/..bar"},
        {"http://example.com/foo/bar/../ton/../../a", "http://example.com/a"},
        {"http://example.com/foo/../../..", "http://example.com/"},
        {"http://example.com/foo/../../../ton", "http://example.com/ton"},
        {"http://example.com/foo/%2e", "http://example.com/foo/"},
        {"http://example.com/foo/%2e%2", "http://example.com/foo/%2e%2"},
        {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", "http://example.com/%2e.bar"},
        {"http://example.com/a/%2E%2e/b", "http://example.com/b"},
        {"http://example.com////../..", "http://example.com//"},
        {"http://example.com/foo/bar//../..", "http://example.com/foo/"},
        {"http://example.com/foo/bar//..", "http://example.com/foo/bar/"},
        {"http://www/foo/%2E/html", "http://www/foo/html"},
        {"http://www/foo%2Ehtml", "http://www/foo%2Ehtml"},
        {"http://h/a/..?x/../y", "http://h/?x/../y"},
    });
}

TEST(UrlParseTest, PathCharactersArePercentEncodedWithTheStandardsSets)
{
    expect_hrefs({
        {"http://example.com/%20foo", "http://example.com/%20foo"},
        {"http://example.com/a b", "http://example.com/a%20b"},
        {"http://example.com/\"quoted\"<tag>`{x}^", "http://example.com/%22quoted%22%3Ctag%3E%60%7Bx%7D%5E"},
        {"http://example.com/foo%", "http://example.com/foo%"},
        {"http://example.com/foo%2zbar", "http://example.com/foo%2zbar"},
        {"http://example.com/foo%41%7a", "http://example.com/foo%41%7a"},
        {"http://example.com/foo%00%51", "http://example.com/foo%00%51"},
        {"http://example.com/(%28:%3A%29)", "http://example.com/(%28:%3A%29)"},
        {"http://example.com/%3A%3a%3C%3c", "http://example.com/%3A%3a%3C%3c"},
        {"http://example.com/@asdf%40", "http://example.com/@asdf%40"},
        {"http://example.com/你好你好", "http://example.com/%E4%BD%A0%E5%A5%BD%E4%BD%A0%E5%A5%BD"},
        {"http://example.com/‥/foo", "http://example.com/%E2%80%A5/foo"},
        {"http://example.com/foo\t\u0091%91", "http://example.com/foo%C2%91%91"},
        {"http://example.com/a\x01z\x7f", "http://example.com/a%01z%7F"},
        {"http://h/[x]|;=,!$&'()*+~", "http://h/[x]|;=,!$&'()*+~"},
        {"https://www.example.com/path{\x7fpath.html?query'\x7f=query#fragment<\x7f"
         "fragment",
         "https://www.example.com/path%7B%7Fpath.html?query%27%7F=query#fragment%3C%7Ffragment"},
    });
}

TEST(UrlParseTest, QueryAndFragmentCharactersArePercentEncodedAndEmptyOnesKept)
{
    expect_hrefs({
        {"http://f:21/ b ? d # e ", "http://f:21/%20b%20?%20d%20#%20e"},
        {"http://host/?'", "http://host/?%27"},
        {"http://example.org/test?\"<>", "http://example.org/test?%22%3C%3E"},
        {"http://example.org/test?`{}|^\\", "http://example.org/test?`{}|^\\"},
        {"http://example.org/test?\u2323", "http://example.org/test?%E2%8C%A3"},
        {"http://example.org/test?%23%23", "http://example.org/test?%23%23"},
        {"http://example.org/test?%GH", "http://example.org/test?%GH"},
        {"http://foo/path;a??e#f#g", "http://foo/path;a??e#f#g"},
        {"http://foo/abcd#foo?bar", "http://foo/abcd#foo?bar"},
        {"http://foo.bar/baz?qux#foo\bbar\"<>`", "http://foo.bar/baz?qux#foo%08bar%22%3C%3E%60"},
        {"http://www.google.com/foo?bar=baz# »", "http://www.google.com/foo?bar=baz#%20%C2%BB"},
        {"http://example.org/test?a#%EF", "http://example.org/test?a#%EF"},
        {"http://example.org/test?a#b\0c"sv, "http://example.org/test?a#b%00c"},
        {"http://www.google.com/foo?bar=baz#", "http://www.google.com/foo?bar=baz#"},
        {"http://h/?", "http://h/?"},
        {"http://h/#", "http://h/#"},
        {"http://h/?#", "http://h/?#"},
        {"https://x/\uFFFD?\uFFFD#\uFFFD", "https://x/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD"},
    });
}

TEST(UrlParseTest, UserInfoIsSplitAtTheLastAtSignAndPercentEncoded)
{
    expect_hrefs({
        {"http://user:pass@foo:21/bar;par?b#c", "http://user:pass@foo:21/bar;par?b#c"},
        {"https://test:@test", "https://test@test/"},
        {"https://:@test", "https://test/"},
        {"http://@www.example.com", "http://www.example.com/"},
        {"http://:b@www.example.com", "http://:b@www.example.com/"},
        {"http://www.@pple.com", "http://www.@pple.com/"},
        {"http://&a:foo(b]c@d:2/", "http://&a:foo(b%5Dc@d:2/"},
        {"http://::@c@d:2", "http://:%3A%40c@d:2/"},
        {"http://foo.com:b@d/", "http://foo.com:b@d/"},
        {"https://@test@test@example:800/", "https://%40test%40test@example:800/"},
        {"https://@@@example", "https://%40%40@example/"},
        {"http://`{}:`{}@h/`{}?`{}", "http://%60%7B%7D:%60%7B%7D@h/%60%7B%7D?`{}"},
        {"http://%25DOMAIN:foobar@foodomain.com/", "http://%25DOMAIN:foobar@foodomain.com/"},
        {"http://foo:💩@example.com/bar", "http://foo:%F0%9F%92%A9@example.com/bar"},
        {"https://user:pass[\x7f@foo/bar", "https://user:pass%5B%7F@foo/bar"},
        {"http://me@mail.example:secret@host/", "http://me%40mail.example:secret@host/"},
        {"https:// !\"$%&'()*+,-.;<=>@[]^_`{|}~@host/",
         "https://%20!%22$%&'()*+,-.%3B%3C%3D%3E%40%5B%5D%5E_%60%7B%7C%7D~@host/"},
    });
}

TEST(UrlParseTest, InternationalHostsBecomePunycode)
{
    expect_hrefs({
        {"http://bücher.de/", "http://xn--bcher-kva.de/"},
        {"http://BÜCHER.de/", "http://xn--bcher-kva.de/"},
        {"https://faß.ExAmPlE/", "https://xn--fa-hia.example/"},
        {"http://你好你好", "http://xn--6qqa088eba/"},
        {"http://%C3%BC.de/", "http://xn--tda.de/"},
        {"https://%e2%98%83", "https://xn--n3h/"},
        {"http://Ｇｏ.com", "http://go.com/"},
        {"http://www.foo。bar.com", "http://www.foo.bar.com/"},
        {"http://GOO\u200b\u2060\ufeffgoo.com", "http://googoo.com/"},
        {"http://\u0646\u0627\u0645\u0647\u200C\u0627\u06CC/", "http://xn--mgba3gch31f060k/"},
        {"http://\u0DC1\u0DCA\u200D\u0DBB\u0DD3/", "http://xn--10cl1a0b660p/"},
        {"http://\u2260.example/", "http://xn--1ch.example/"},
        {"http://a\u00ADb/", "http://ab/"},
        {"http://x..\u00DF/", "http://x..xn--zca/"},
        {"http://\u2460.\u2461.\u2462.\u2463/", "http://1.2.3.4/"},
        {"http://xn--zca.\u00DF/", "http://xn--zca.xn--zca/"},
        {"http://ex%61mple.com/", "http://example.com/"},
    });
}

TEST(UrlParseTest, Ipv4HostsAreWrittenInDottedDecimal)
{
    expect_hrefs({
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://192.0x00A80001", "http://192.168.0.1/"},
        {"http://1.2.3.4./", "http://1.2.3.4/"},
        {"http://192.168.257", "http://192.168.1.1/"},
        {"http://192.168.257.", "http://192.168.1.1/"},
        {"http://256", "http://0.0.1.0/"},
        {"http://999999999.", "http://59.154.201.255/"},
        {"http://4294967295", "http://255.255.255.255/"},
        {"http://0xffffffff", "http://255.255.255.255/"},
        {"https://0x.0x.0", "https://0.0.0.0/"},
        {"http://%30%78%63%30%2e%30%32%35%30.01", "http://192.168.0.1/"},
        {"http://%30%78%63%30%2e%30%32%35%30.01%2e", "http://192.168.0.1/"},
        {"http://０Ｘｃ０．０２５０．０１", "http://192.168.0.1/"},
        {"http://192.168.257.com", "http://192.168.257.com/"},
        {"http://256.com", "http://256.com/"},
        {"http://10000000000.com", "http://10000000000.com/"},
        {"http://foo.09..", "http://foo.09../"},
    });
}

TEST(UrlParseTest, Ipv6HostsAreCompressedAndLowerCased)
{
    expect_hrefs({
        {"http://[0:0::1]/", "http://[::1]/"},
        {"http://[2001::1]", "http://[2001::1]/"},
        {"http://[1:0::]", "http://[1::]/"},
        {"http://[FEDC:BA98:0:0:0:0:0:3210]/", "http://[fedc:ba98::3210]/"},
        {"http://[1:2:0:0:5:0:0:0]/", "http://[1:2:0:0:5::]/"},
        {"http://[0:1:0:1:0:1:0:1]", "http://[0:1:0:1:0:1:0:1]/"},
        {"http://[::127.0.0.1]", "http://[::7f00:1]/"},
        {"http://[0:0:0:0:0:0:13.1.68.3]", "http://[::d01:4403]/"},
        {"http://[::FFFF:1.2.3.4]:8080/x", "http://[::ffff:102:304]:8080/x"},
    });
}

TEST(UrlParseTest, TextsThatAreNotHttpUrlsAreRefused)
{
    expect_failures({
        {"example.com/a.zip", UrlErrorKind::MissingScheme},
        {"//example.com/a.zip", UrlErrorKind::MissingScheme},
        {"/a.zip", UrlErrorKind::MissingScheme},
        {"", UrlErrorKind::MissingScheme},
        {"#", UrlErrorKind::MissingScheme},
        {"1http://example.com/", UrlErrorKind::MissingScheme},
        {"ftp://example.com/a.zip", UrlErrorKind::UnsupportedScheme},
        {"file:///etc/passwd", UrlErrorKind::UnsupportedScheme},
        {"javascript:alert(1)", UrlErrorKind::UnsupportedScheme},
        {"localhost:8080/a.zip", UrlErrorKind::UnsupportedScheme},
        {"https+x://example.com/", UrlErrorKind::UnsupportedScheme},
    });
}

TEST(UrlParseTest, MissingHostsAreRefused)
{
    expect_failures({
        {"http://", UrlErrorKind::MissingHost},
        {"http:", UrlErrorKind::MissingHost},
        {"http://?", UrlErrorKind::MissingHost},
        {"http://#", UrlErrorKind::MissingHost},
        {"http://user:pass@/", UrlErrorKind::MissingHost},
        {"http://user@/www.example.com", UrlErrorKind::MissingHost},
        {"http://@/www.example.com", UrlErrorKind::MissingHost},
        {"http:/:@/www.example.com", UrlErrorKind::MissingHost},
        {"http://:80/", UrlErrorKind::MissingHost},
        {"http://@:www.example.com", UrlErrorKind::MissingHost},
    });
}

TEST(UrlParseTest, InvalidPortsAreRefused)
{
    expect_failures({
        {"http://f:b/c", UrlErrorKind::InvalidPort},
        {"http://f: /c", UrlErrorKind::InvalidPort},
        {"http://f:fifty-two/c", UrlErrorKind::InvalidPort},
        {"http://f:999999/c", UrlErrorKind::InvalidPort},
        {"http://f:65536/c", UrlErrorKind::InvalidPort},
        {"http://foo:-80/", UrlErrorKind::InvalidPort},
        {"http://f:4294967377/c", UrlErrorKind::InvalidPort},
        {"http://f:18446744073709551697/c", UrlErrorKind::InvalidPort},
        {"http://[1::2]:3:4", UrlErrorKind::InvalidPort},
        {"http://2001::1]", UrlErrorKind::InvalidPort},
        {"http://2001::1]:80", UrlErrorKind::InvalidPort},
    });
}

TEST(UrlParseTest, InvalidHostsAreRefused)
{
    expect_failures({
        {"http://example example.com", UrlErrorKind::InvalidHost},
        {"http://a\x01"
         "b/",
         UrlErrorKind::InvalidHost},
        {"http://a\x7f"
         "b/",
         UrlErrorKind::InvalidHost},
        {"http://a<b", UrlErrorKind::InvalidHost},
        {"http://a>b", UrlErrorKind::InvalidHost},
        {"http://a^b", UrlErrorKind::InvalidHost},
        {"http://a|b/", UrlErrorKind::InvalidHost},
        {"http://a[b/", UrlErrorKind::InvalidHost},
        {"http://a]b/", UrlErrorKind::InvalidHost},
        {"http://a%b/", UrlErrorKind::InvalidHost},
        {"http://ho%00st/", UrlErrorKind::InvalidHost},
        {"http://ho%20st/", UrlErrorKind::InvalidHost},
        {"http://ho%25st/", UrlErrorKind::InvalidHost},
        {"http://ho%2Fst/", UrlErrorKind::InvalidHost},
        {"http://ho%3Ast/", UrlErrorKind::InvalidHost},
        {"http://ho%40st/", UrlErrorKind::InvalidHost},
        {"http://ho%7Cst/", UrlErrorKind::InvalidHost},
        {"http://GOO\u00a0\u3000goo.com", UrlErrorKind::InvalidHost},
        {"http://\ufdd0zyx.com", UrlErrorKind::InvalidHost},
        {"http://%ef%b7%90zyx.com", UrlErrorKind::InvalidHost},
        {"https://\ufffd", UrlErrorKind::InvalidHost},
        {"https://example.com%80/", UrlErrorKind::InvalidHost},
        {"http://％４１.com", UrlErrorKind::InvalidHost},
        {"http://%zz%66%a.com", UrlErrorKind::InvalidHost},
        {"http://[]", UrlErrorKind::InvalidHost},
        {"http://[:]", UrlErrorKind::InvalidHost},
        {"http://[www.google.com]/", UrlErrorKind::InvalidHost},
        {"http://[::1.2.3.4x]", UrlErrorKind::InvalidHost},
        {"http://[::1.2.3.]", UrlErrorKind::InvalidHost},
        {"http://[0:1:2:3:4:5:6:7:8]", UrlErrorKind::InvalidHost},
        {"https://[0::0::0]", UrlErrorKind::InvalidHost},
        {"https://[0:1.00.0.0.0]", UrlErrorKind::InvalidHost},
        {"http://[::127.0.0.0.1]", UrlErrorKind::InvalidHost},
        {"http://[fe80::1%25eth0]/", UrlErrorKind::InvalidHost},
    });
}

TEST(UrlParseTest, HostsEndingInANumberMustBeIpv4Addresses)
{
    expect_failures({
        {"http://1.2.3.4.5", UrlErrorKind::InvalidHost},
        {"http://1.2.3.4.5.", UrlErrorKind::InvalidHost},
        {"http://192.168.0.257", UrlErrorKind::InvalidHost},
        {"http://256.256.256.256", UrlErrorKind::InvalidHost},
        {"http://10000000000", UrlErrorKind::InvalidHost},
        {"http://4294967296", UrlErrorKind::InvalidHost},
        {"http://0xffffffff1", UrlErrorKind::InvalidHost},
        {"https://0x100000000/test", UrlErrorKind::InvalidHost},
        {"http://0..0x300/", UrlErrorKind::InvalidHost},
        {"http://1.2.3.08", UrlErrorKind::InvalidHost},
        {"http://09.2.3.4", UrlErrorKind::InvalidHost},
        {"http://0x100.2.3.4", UrlErrorKind::InvalidHost},
        {"http://foo.1.2.3.4", UrlErrorKind::InvalidHost},
        {"http://foo.09", UrlErrorKind::InvalidHost},
        {"http://foo.0x4", UrlErrorKind::InvalidHost},
        {"http://foo.0x", UrlErrorKind::InvalidHost},
        {"http://foo.0XFfFfFfFfFfFfFfFfFfAcE123", UrlErrorKind::InvalidHost},
        {"http://0999999999999999999/", UrlErrorKind::InvalidHost},
        {"http://💩.123/", UrlErrorKind::InvalidHost},
    });
}

TEST(UrlParseTest, InternationalHostsLeaveTheCallersLocaleAlone)
{
    auto const* const process_ctype = setlocale(LC_CTYPE, nullptr);
    std::string const process_ctype_before = process_ctype != nullptr ? process_ctype : "";
    auto const thread_locale_before = uselocale(locale_t{});

    auto const parsed = Url::parse("http://bücher.de/");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_EQ(parsed->host(), "xn--bcher-kva.de");

    EXPECT_EQ(uselocale(locale_t{}), thread_locale_before);
    EXPECT_EQ(setlocale(LC_CTYPE, nullptr), process_ctype_before);
}

// Where the result still differs from the URL Standard, because libcurl decides. These pin today's behaviour, so
// that a change (a newer libcurl, say) is noticed; docs/internals/urls.md lists them.
TEST(UrlParseTest, KnownDifferencesFromTheStandard)
{
    // libcurl refuses hosts holding ! " $ & ' ( ) * + , ; = ` { }. The Standard gives "http://a!b/" and so on.
    for (auto const* host : {"http://a!b/", "http://a\"b/", "http://a$b/", "http://a&b/", "http://a'b/", "http://a(b/",
                             "http://a)b/", "http://a*b/", "http://a+b/", "http://a,b/", "http://a;b/", "http://a=b/",
                             "http://a`b/", "http://a{b/", "http://a}b/"}) {
        auto const parsed = Url::parse(host);
        ASSERT_FALSE(parsed.has_value()) << host;
        EXPECT_EQ(parsed.error().kind, UrlErrorKind::InvalidHost) << host;
    }

    // International names go through libidn2 (IDNA2008 with the UTS #46 mapping, and a transitional retry), not
    // through UTS #46 with the Standard's options:
    // - a joiner where CheckJoiners forbids it is dropped by the retry (Standard: failure);
    expect_hrefs({{"http://\u200D.example/", "http://.example/"}, {"http://a\u200Cb.com/", "http://ab.com/"}});
    // - CheckBidi is not applied (Standard: failure);
    expect_hrefs({{"http://\u064Aa/", "http://xn--a-yoc/"}});
    // - hyphens at the start, at the end or in places 3 and 4 of a label, and labels over 63 characters, are refused
    //   when the host is not all ASCII (Standard: "http://-x.xn--zca/", "http://xn--a---kp0a/", and a long label).
    expect_failures({
        {"http://-x.ß/", UrlErrorKind::InvalidHost},
        {"http://a†--/", UrlErrorKind::InvalidHost},
        {"http://x01234567890123456789012345678901234567890123456789012345678901†/", UrlErrorKind::InvalidHost},
    });
}

} // namespace
} // namespace corvantile::test
