/*
 * Pins how a response body becomes UTF-8 text: a charset is taken from the Content-Type value, and
 * the bytes are decoded by it. The decoding cases form one table run by a single parameterized
 * test, and bytes that do not decode are expected as U+FFFD, not as an error.
 */
#include "core/media/body_text.hpp"

#include "tests/media/case_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvantile::test {
namespace {

TEST(ContentTypeCharset, FindsTheParameterInAnyCaseAndUnquotesIt)
{
    EXPECT_EQ(media::content_type_charset("application/vnd.apple.mpegurl"), std::nullopt);
    EXPECT_EQ(media::content_type_charset("text/plain; charset=utf-8"), "utf-8");
    // The parameter name matches in any case and spaces around the equals sign are skipped, while
    // the value loses its quotes but keeps its own case.
    EXPECT_EQ(media::content_type_charset("text/xml;format=x; CharSet = \"ISO-8859-1\" ;a=b"), "ISO-8859-1");
    EXPECT_EQ(media::content_type_charset("text/xml; notcharset=x"), std::nullopt);
}

struct DecodeCase
{
    std::string bytes;
    std::optional<std::string> charset;
    std::string text;
};

void PrintTo(DecodeCase const& c, std::ostream* out)
{
    *out << shown_or_none(c.charset) << " " << shown(c.bytes);
}

class DecodeBodyText : public ::testing::TestWithParam<DecodeCase>
{};

TEST_P(DecodeBodyText, GivesValidUtf8)
{
    auto const& c = GetParam();
    EXPECT_EQ(media::decode_body_text(c.bytes, c.charset), c.text);
}

// A byte order mark wins over the given charset and is dropped; an unknown charset falls back to
// UTF-8. The UTF-16 cases pass their length, 6, because a plain literal would be cut at its first
// NUL byte.
INSTANTIATE_TEST_SUITE_P(Encodings,
                         DecodeBodyText,
                         ::testing::Values(DecodeCase{"caf\xC3\xA9", std::nullopt, "caf\u00E9"},
                                           DecodeCase{"caf\xE9", std::nullopt, "caf\uFFFD"},
                                           DecodeCase{"caf\xE9", "UTF8", "caf\uFFFD"},
                                           DecodeCase{"caf\xE9 \x80", " Latin1 ",
                                                      "caf\u00E9 \u20AC"}, // Latin-1 read as windows-1252
                                           DecodeCase{"caf\xE9", "no-such-charset", "caf\uFFFD"},
                                           DecodeCase{"\x83\x65\x83\x58\x83\x67", "Shift_JIS", "\u30C6\u30B9\u30C8"},
                                           DecodeCase{"\xEF\xBB\xBF#EXTM3U", "iso-8859-1", "#EXTM3U"},
                                           DecodeCase{std::string{"\xFF\xFE#\0E\0", 6}, std::nullopt, "#E"},
                                           DecodeCase{std::string{"\xFE\xFF\0#\0E", 6}, "utf-8", "#E"},
                                           DecodeCase{"", "windows-1252", ""}));

} // namespace
} // namespace corvantile::test
