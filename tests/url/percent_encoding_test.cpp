#include "core/url/percent_encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvantile::test {
namespace {

using namespace std::string_view_literals;
using url::percent_decode;
using url::percent_encode;
using url::PercentEncodeSet;

// Every printable ASCII character, to show at a glance which ones each set encodes.
auto constexpr Printable =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"sv;

TEST(PercentEncodingTest, EachSetEncodesTheStandardsCharacters)
{
    EXPECT_EQ(
        percent_encode(Printable, PercentEncodeSet::Fragment),
        "%20!%22#$%&'()*+,-./0123456789:;%3C=%3E?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_%60abcdefghijklmnopqrstuvwxyz{|}~");
    EXPECT_EQ(
        percent_encode(Printable, PercentEncodeSet::Query),
        "%20!%22%23$%&'()*+,-./0123456789:;%3C=%3E?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~");
    EXPECT_EQ(
        percent_encode(Printable, PercentEncodeSet::SpecialQuery),
        "%20!%22%23$%&%27()*+,-./0123456789:;%3C=%3E?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~");
    EXPECT_EQ(percent_encode(Printable, PercentEncodeSet::Path),
              "%20!%22%23$%&'()*+,-./"
              "0123456789:;%3C=%3E%3F@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]%5E_%60abcdefghijklmnopqrstuvwxyz%7B|%7D~");
    EXPECT_EQ(percent_encode(Printable, PercentEncodeSet::Userinfo),
              "%20!%22%23$%&'()*+,-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%"
              "60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~");
    EXPECT_EQ(percent_encode(Printable, PercentEncodeSet::Component),
              "%20!%22%23%24%25%26'()*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_"
              "%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~");
}

TEST(PercentEncodingTest, ControlsDeleteAndNonAsciiBytesAreEncodedInEverySet)
{
    for (auto const set : {PercentEncodeSet::Fragment, PercentEncodeSet::Query, PercentEncodeSet::SpecialQuery,
                           PercentEncodeSet::Path, PercentEncodeSet::Userinfo, PercentEncodeSet::Component}) {
        EXPECT_EQ(percent_encode("\0\x1f\x7f\x80\xff"sv, set), "%00%1F%7F%80%FF");
        EXPECT_EQ(percent_encode("Say what‽", set), "Say%20what%E2%80%BD");
    }
}

TEST(PercentEncodingTest, DecodingTurnsValidEscapesIntoBytesAndKeepsTheRest)
{
    EXPECT_EQ(percent_decode("%25%s%1G"), "%%s%1G");
    EXPECT_EQ(percent_decode("‽%25%2E"), "‽%.");
    EXPECT_EQ(percent_decode("report%20final.pdf"), "report final.pdf");
    EXPECT_EQ(percent_decode("%e9t%E9"), "\xE9t\xE9");
    EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
    EXPECT_EQ(percent_decode("a+b"), "a+b");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%4"), "%4");
    EXPECT_EQ(percent_decode("%%41"), "%A");
}

TEST(PercentEncodingTest, ComponentEncodingRoundTrips)
{
    auto constexpr Text = "a/b?c=d&e%f #g+h ü"sv;
    EXPECT_EQ(percent_decode(percent_encode(Text, PercentEncodeSet::Component)), Text);
}

} // namespace
} // namespace corvantile::test
