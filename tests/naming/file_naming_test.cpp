/*
 * Table-driven checks of how a usable file name is made from untrusted text: splitting the
 * extension, sanitizing, limiting the length, reading a name from a URL and unquoting a quoted
 * string. The cases build on each other, since the split decides which stem is compared with
 * device names and which ending survives a cut, and the URL cases pass through the same sanitizing
 * rules. Tables hold raw UTF-8 bytes, so expectations are compared byte for byte. An absent
 * expected value means that no name can be made, which differs from an empty one.
 */
#include "core/naming/file_naming.hpp"

#include "core/url/url.hpp"
#include "types/unicode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::test {

using naming::filename_from_url;
using naming::sanitize_filename;
using naming::split_file_extension;
using naming::unquote_quoted_string;

namespace {

auto constexpr None = std::nullopt;

// Repeats `piece` `count` times; pieces may be multi-byte characters.
std::string repeat(std::string_view piece, std::size_t count)
{
    auto result = std::string{};
    for (auto i = std::size_t{0}; i < count; ++i) {
        result += piece;
    }
    return result;
}

// The extension is given without its dot. Where there is none, the stem is the whole name,
// including any dots in it, so nothing of the input is lost.
struct SplitCase
{
    std::string_view name;
    std::string_view stem;
    std::optional<std::string_view> extension;
};

// An extension is the part after the last dot when it has one to eight ASCII letters or digits, at
// least one of them a letter, and something stands before the dot. So "1a" counts but "123456"
// does not, "abcdefgh" fits with eight while "abcdefghi" has nine, and ".bashrc" has no stem to
// split from.
TEST(FileNaming, SplitsOffOnlyShortAsciiExtensionsWithALetter)
{
    auto const cases = {
        SplitCase{"archive.tar.gz", "archive.tar", "gz"},
        SplitCase{"x.ABC123", "x", "ABC123"},
        SplitCase{"x.abcdefgh", "x", "abcdefgh"},
        SplitCase{"a.b", "a", "b"},
        SplitCase{"x.1a", "x", "1a"},
        SplitCase{"README", "README", None},
        SplitCase{".bashrc", ".bashrc", None},
        SplitCase{"notes.", "notes.", None},
        SplitCase{"build.2024", "build.2024", None},
        SplitCase{"x.123456", "x.123456", None},
        SplitCase{"photo.jpeg_large", "photo.jpeg_large", None},
        SplitCase{"data.extension", "data.extension", None},
        SplitCase{"x.abcdefghi", "x.abcdefghi", None},
        SplitCase{"x.\xC3\xBC", "x.\xC3\xBC", None},   // ü
        SplitCase{"x.a\xC3\xBC", "x.a\xC3\xBC", None}, // aü
        SplitCase{"..", "..", None},
        SplitCase{"", "", None},
    };
    for (auto const& c : cases) {
        auto const parts = split_file_extension(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
    }
}

// The label goes into the failure message, because many inputs hold control or invisible
// characters that would not be readable there. An absent expected value means the name is refused.
struct SanitizeCase
{
    std::string_view label;
    std::string_view input;
    std::optional<std::string_view> expected;
};

// Both kinds of slash separate path parts on every platform. The part after the last separator is
// taken even when it is empty, so "dir/" gives no name instead of falling back to "dir". Trimming
// comes before the refusal: " .. " becomes ".." and is refused, while "..a" has a character
// besides dots and is kept whole.
TEST(FileNaming, SanitizeKeepsTheLastPathPartAndRefusesEmptyNames)
{
    auto const cases = {
        SanitizeCase{"windows path", "C:\\Users\\me\\report.pdf", "report.pdf"},
        SanitizeCase{"slash path", "dir/report.pdf", "report.pdf"},
        SanitizeCase{"mixed separators", "a\\b/c\\report.pdf", "report.pdf"},
        SanitizeCase{"trailing slash", "dir/", None},
        SanitizeCase{"trailing backslash", "dir\\", None},
        SanitizeCase{"empty", "", None},
        SanitizeCase{"only white space", " \t\xE3\x80\x80 ", None},
        SanitizeCase{"dot", ".", None},
        SanitizeCase{"dot dot in spaces", " .. ", None},
        SanitizeCase{"dot dot after a folder", "a/..", None},
        SanitizeCase{"three dots", "...", None},
        SanitizeCase{"dots and spaces", ". . .", None},
        SanitizeCase{"leading dot kept", ".bashrc", ".bashrc"},
        SanitizeCase{"leading dots kept", "..a", "..a"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(sanitize_filename(c.input), c.expected) << c.label;
    }
}

TEST(FileNaming, SanitizeReplacesForbiddenAndControlCharacters)
{
    // Each forbidden character becomes its own underscore, so the four in a row give four. A
    // two-byte control such as U+0085 is one character and gives one underscore. The ends are
    // trimmed before the replacement, otherwise "\tname.txt\n" would come out as "_name.txt_". The
    // NUL row passes its length because a view built from the bare literal would stop at the NUL.
    // Literals are split before "b" since a hex escape would otherwise take that letter as a
    // further digit.
    auto const cases = {
        SanitizeCase{"windows specials", "a<b>c?.txt", "a_b_c_.txt"},
        SanitizeCase{"every other special", "a\"*:|b", "a____b"},
        SanitizeCase{"tab inside", "a\tb", "a_b"},
        SanitizeCase{"line feed inside", "a\nb", "a_b"},
        SanitizeCase{"NUL inside", std::string_view{"a\0b", 3}, "a_b"},
        SanitizeCase{"unit separator",
                     "a\x1F"
                     "b",
                     "a_b"},
        SanitizeCase{"DEL",
                     "a\x7F"
                     "b",
                     "a_b"},
        SanitizeCase{"next line U+0085 inside",
                     "a\xC2\x85"
                     "b",
                     "a_b"},
        SanitizeCase{"last C1 control U+009F",
                     "a\xC2\x9F"
                     "b",
                     "a_b"},
        SanitizeCase{"U+00A0 inside kept",
                     "a\xC2\xA0"
                     "b",
                     "a\xC2\xA0"
                     "b"},
        SanitizeCase{"zero width space at the start trimmed",
                     "\xE2\x80\x8B"
                     "a",
                     "a"},
        SanitizeCase{"controls at the ends trimmed", "\tname.txt\n", "name.txt"},
        SanitizeCase{"U+0085 at the start trimmed",
                     "\xC2\x85"
                     "a",
                     "a"},
        SanitizeCase{"no-break and wide spaces trimmed",
                     "\xC2\xA0\xE2\x80\x80"
                     "a\xE3\x80\x80",
                     "a"},
        SanitizeCase{"ill-formed UTF-8 read as U+FFFD",
                     "a\xFF"
                     "b",
                     "a\xEF\xBF\xBD"
                     "b"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(sanitize_filename(c.input), c.expected) << c.label;
    }
}

TEST(FileNaming, SanitizeDropsTrailingDotsAndSpaces)
{
    // Trailing dots and blanks are removed together until neither is left, since taking away one
    // can uncover the other. In "name. . .  .." this goes on through the whole tail, while "a . b"
    // ends in a letter and is left as it is.
    auto const cases = {
        SanitizeCase{"run of dots and spaces", "name. . .  ..", "name"},
        SanitizeCase{"after an extension", "report.pdf. ", "report.pdf"},
        // The dots go first, then the no-break space they uncover.
        SanitizeCase{"no-break space before a dot", "name\xC2\xA0.", "name"},
        SanitizeCase{"inner dots and spaces kept", "a . b", "a . b"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(sanitize_filename(c.input), c.expected) << c.label;
    }
}

// Each of these controls reorders the text around it when shown: "invoice\u202Efdp.exe" reads "invoiceexe.pdf".
TEST(FileNaming, SanitizeRemovesBidirectionalControls)
{
    // These controls vanish without leaving a space or underscore. They must go before the other
    // rules run, as the "hiding" rows show: with U+200F still in place, "con" would not match a
    // device name, and with U+202E at the end, "name." would not seem to end in a dot. U+200B and
    // U+2060 take the other path and turn into spaces.
    auto const cases = {
        SanitizeCase{"right-to-left override U+202E",
                     "invoice\xE2\x80\xAE"
                     "fdp.exe",
                     "invoicefdp.exe"},
        SanitizeCase{"embeddings and overrides U+202A to U+202D",
                     "a\xE2\x80\xAA"
                     "b\xE2\x80\xAB"
                     "c\xE2\x80\xAC"
                     "d\xE2\x80\xAD"
                     "e.txt",
                     "abcde.txt"},
        SanitizeCase{"isolates U+2066 to U+2069",
                     "\xE2\x81\xA6"
                     "a\xE2\x81\xA7"
                     "b\xE2\x81\xA8"
                     "c\xE2\x81\xA9.txt",
                     "abc.txt"},
        SanitizeCase{"marks U+200E, U+200F and U+061C",
                     "a\xE2\x80\x8E"
                     "b\xE2\x80\x8F"
                     "c\xD8\x9C.txt",
                     "abc.txt"},
        SanitizeCase{"a control hiding a trailing dot", "name.\xE2\x80\xAE", "name"},
        SanitizeCase{"a control hiding dot dot", "\xE2\x80\xAE..", None},
        SanitizeCase{"a control hiding a device name", "con\xE2\x80\x8F.txt", "_con.txt"},
        SanitizeCase{"only controls", "\xE2\x80\xAE\xE2\x81\xA6", None},
        SanitizeCase{"U+200B and U+2060 are blanks, not removed",
                     "a\xE2\x80\x8B"
                     "b\xE2\x81\xA0"
                     "c",
                     "a b c"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(sanitize_filename(c.input), c.expected) << c.label;
    }
}

// The stem is compared without regard to letter case and after trimming, so " prn. " gives "_prn",
// and the original case is kept behind the underscore. Port numbers run from 1 to 9, so COM0 and
// COM10 pass unchanged. The stem is the one split_file_extension gives: "CON.tar.gz" has the stem
// "CON.tar", and "NUL.1" has no extension, so the whole name is compared and does not match.
TEST(FileNaming, SanitizePrefixesDeviceNameStems)
{
    auto const cases = {
        SanitizeCase{"device with extension", "con.TXT", "_con.TXT"},
        SanitizeCase{"port without extension", "Com1", "_Com1"},
        SanitizeCase{"lpt9", "lpt9", "_lpt9"},
        SanitizeCase{"aux", "AUX.c", "_AUX.c"},
        SanitizeCase{"prn after trimming", " prn. ", "_prn"},
        SanitizeCase{"two digits", "COM10.txt", "COM10.txt"},
        SanitizeCase{"port 0", "COM0", "COM0"},
        SanitizeCase{"LPT0", "LPT0.txt", "LPT0.txt"},
        SanitizeCase{"only the stem before the last extension", "CON.tar.gz", "CON.tar.gz"},
        SanitizeCase{"digits are no extension", "NUL.1", "NUL.1"},
        SanitizeCase{"too long to be an extension", "LPT1.verylongext", "LPT1.verylongext"},
        SanitizeCase{"longer name", "CONSOLE", "CONSOLE"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(sanitize_filename(c.input), c.expected) << c.label;
    }
}

// Owns its strings, unlike the tables above, because the inputs are built by repeat() and a view
// would point into a temporary that is already gone when the loop runs.
struct LengthCase
{
    std::string_view label;
    std::string input;
    std::string expected;
};

// The limit of 180 characters includes the extension, and the stem gives way to it: ".txt" leaves
// 176 for the stem, ".abcdefgh" leaves 171. With 175 letters and a space before the cut, the space
// is the 176th character of the stem and is trimmed, so the result has 179. In the last two rows
// the name has no extension, as a space and over a hundred letters cannot be one, and the first
// 180 characters are taken.
TEST(FileNaming, SanitizeCutsLongNamesToCharactersKeepingTheExtension)
{
    auto const cases = {
        LengthCase{"300 with extension", repeat("a", 296) + ".txt", repeat("a", 176) + ".txt"},
        LengthCase{"181 with extension", repeat("a", 177) + ".txt", repeat("a", 176) + ".txt"},
        LengthCase{"exactly 180 kept", repeat("a", 176) + ".txt", repeat("a", 176) + ".txt"},
        LengthCase{"long extension", repeat("a", 200) + ".abcdefgh", repeat("a", 171) + ".abcdefgh"},
        LengthCase{"white space at the cut trimmed", repeat("a", 175) + " " + repeat("b", 50) + ".txt",
                   repeat("a", 175) + ".txt"},
        LengthCase{"no extension may end in a dot", repeat("a", 179) + ". " + repeat("b", 119), repeat("a", 179) + "."},
        LengthCase{"no extension may end in a space", repeat("a", 179) + " " + repeat("b", 120),
                   repeat("a", 179) + " "},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(sanitize_filename(c.input), c.expected) << c.label;
    }
}

// Every name sanitize_filename gives fits the file system with room for what is added to it later.
void expect_within_limits(std::string_view label, std::optional<std::string> const& name)
{
    // ASSERT returns from this helper alone, which is enough to guard the dereferences below; the
    // calling loop goes on with its next case.
    ASSERT_TRUE(name.has_value()) << label;
    EXPECT_LE(name->size(), naming::MaxFilenameBytes) << label;
    // A valid string passes through the repair unchanged, so this fails if a cut landed inside a
    // multi-byte character.
    EXPECT_EQ(types::to_valid_utf8(*name), *name) << label;
}

TEST(FileNaming, SanitizeCutsLongNamesToBytesBetweenGraphemeClusters)
{
    auto const cjk = std::string_view{"\xE6\x96\x87"};   // 文, three bytes
    auto const accented = std::string_view{"e\xCC\x81"}; // e and a combining acute accent
    auto const family = std::string_view{"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"}; // man ZWJ woman, 11 bytes
    auto const combining = std::string_view{"\xCC\x81"};                                  // U+0301, two bytes
    // The second limit is 200 bytes, extension included, and it can bite well below 180
    // characters. With a four-byte extension 196 bytes remain: 65 CJK characters take 195, and 17
    // emoji sequences take 187, as an eighteenth would make 198. Without an extension 66
    // three-byte clusters fit in 198. The cluster of 500 marks cannot fit whole, so it is cut
    // between code points: "x" and 97 marks take 195. In the white space row the space still fits
    // at exactly 200 bytes and is then trimmed.
    auto const cases = {
        // 274 bytes: the stem keeps the 65 characters that fit in 200 bytes with ".bin".
        LengthCase{"90 CJK characters and .bin", repeat(cjk, 90) + ".bin", repeat(cjk, 65) + ".bin"},
        LengthCase{"200 CJK characters", repeat(cjk, 200), repeat(cjk, 66)},
        LengthCase{"CJK with extension", repeat(cjk, 250) + ".pdf", repeat(cjk, 65) + ".pdf"},
        LengthCase{"accents stay on their letters", repeat(accented, 100), repeat(accented, 66)},
        LengthCase{"emoji sequences stay whole", repeat(family, 30) + ".png", repeat(family, 17) + ".png"},
        LengthCase{"one cluster of 500 marks is cut between code points", "x" + repeat(combining, 500) + ".txt",
                   "x" + repeat(combining, 97) + ".txt"},
        LengthCase{"white space at a byte cut trimmed", repeat(cjk, 65) + " " + repeat(cjk, 30) + ".txt",
                   repeat(cjk, 65) + ".txt"},
        LengthCase{"exactly 200 bytes kept", repeat(cjk, 65) + "a.txt", repeat(cjk, 65) + "a.txt"},
    };
    for (auto const& c : cases) {
        auto const sanitized = sanitize_filename(c.input);
        EXPECT_EQ(sanitized, c.expected) << c.label;
        expect_within_limits(c.label, sanitized);
    }
}

TEST(FileNaming, FitFilenameLimitsCutsOnlyNamesOverTheLimits)
{
    auto const cjk = std::string_view{"\xE6\x96\x87"};
    // 94 characters are under the character limit, so the bytes alone force this cut; the next
    // line is the reverse, cut to 180 by the character limit with 20 bytes to spare.
    EXPECT_EQ(naming::fit_filename_limits(repeat(cjk, 90) + ".bin"), repeat(cjk, 65) + ".bin");
    EXPECT_EQ(naming::fit_filename_limits(repeat("a", 300)), repeat("a", 180));
    // A stored name within the limits stays byte for byte, blanks and all.
    auto const kept = std::string{"a  b\xE3\x85\xA4.txt"};
    // The two spaces and the filler would be changed by sanitize_filename. Here they must survive,
    // or a stored name would no longer match the file it belongs to.
    EXPECT_EQ(naming::fit_filename_limits(kept), kept);
}

// Padding pushes the real extension out of sight: "invoice.pdf", a run of blanks, ".exe" shows as "invoice.pdf".
TEST(FileNaming, SanitizeCollapsesRunsOfBlanksToOneSpace)
{
    auto const hangul_filler = std::string_view{"\xE3\x85\xA4"}; // U+3164
    auto const braille_blank = std::string_view{"\xE2\xA0\x80"}; // U+2800
    auto const ideographic = std::string_view{"\xE3\x80\x80"};   // U+3000
    auto const zwj = std::string_view{"\xE2\x80\x8D"};           // U+200D
    auto const zwnj = std::string_view{"\xE2\x80\x8C"};          // U+200C
    auto const man = std::string_view{"\xF0\x9F\x91\xA8"};
    auto const woman = std::string_view{"\xF0\x9F\x91\xA9"};
    // The non-joiner stands alone between two letters, where it affects how the word is written,
    // so turning it into a space would change the name.
    auto const persian = std::string{"\xD9\x85\xDB\x8C"} + std::string{zwnj} + "\xD8\xB1\xD9\x88\xD9\x85.txt";
    // A run of two or more blanks becomes one plain space, whatever kinds it mixes. A lone blank
    // depends on its kind: fillers and the soft hyphen become a space, an ideographic space stays.
    // Joiners are kept when they stand alone between other characters, as emoji sequences and
    // Persian words need them, but one beside a space or another joiner counts as part of the run.
    // Runs at the start or end are trimmed away entirely.
    auto const cases = {
        LengthCase{"150 spaces", "invoice.pdf" + repeat(" ", 150) + ".exe", "invoice.pdf .exe"},
        LengthCase{"150 Hangul fillers", "invoice.pdf" + repeat(hangul_filler, 150) + ".exe", "invoice.pdf .exe"},
        LengthCase{"150 Braille blanks", "invoice.pdf" + repeat(braille_blank, 150) + ".exe", "invoice.pdf .exe"},
        LengthCase{"ideographic spaces", "photo.jpg" + repeat(ideographic, 80) + ".txt", "photo.jpg .txt"},
        LengthCase{"a mixed run",
                   "a \xE2\x80\x8B\xEF\xBB\xBF\xC2\xAD\xEF\xBE\xA0\xE1\x85\x9F\xE1\xA0\x8E"
                   "b",
                   "a b"},
        LengthCase{"two spaces", "report  final.pdf", "report final.pdf"},
        LengthCase{"a lone filler shows as a space", "a" + std::string{hangul_filler} + "b", "a b"},
        LengthCase{"a lone soft hyphen shows as a space", "Ma\xC2\xADnual.pdf", "Ma nual.pdf"},
        LengthCase{"a lone ideographic space kept", "a" + std::string{ideographic} + "b.pdf",
                   "a" + std::string{ideographic} + "b.pdf"},
        LengthCase{"a zero width non-joiner inside a word kept", persian, persian},
        LengthCase{"an emoji sequence kept", std::string{man} + std::string{zwj} + std::string{woman} + ".png",
                   std::string{man} + std::string{zwj} + std::string{woman} + ".png"},
        LengthCase{"two joiners are a run", "a" + repeat(zwj, 2) + "b", "a b"},
        LengthCase{"a joiner beside a space is in the run", "a " + std::string{zwj} + "b", "a b"},
        LengthCase{"a joiner at the start trimmed", std::string{zwj} + "a.txt", "a.txt"},
        LengthCase{"fillers at the end trimmed", "a.txt" + repeat(hangul_filler, 3), "a.txt"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(sanitize_filename(c.input), c.expected) << c.label;
    }
    EXPECT_EQ(sanitize_filename(repeat(hangul_filler, 120)), None);
    // The dot between the blanks does not save the name: once the fillers are trimmed, the dot is
    // at the end and goes too, and then the Braille blanks.
    EXPECT_EQ(sanitize_filename(repeat(braille_blank, 3) + "." + repeat(hangul_filler, 3)), None);
}

struct UrlCase
{
    std::string_view url;
    std::optional<std::string_view> expected;
};

// The segment is chosen on the encoded path, then decoded, then sanitized, and the order shows in
// the results. "a%2Fb" is one segment; it decodes to "a/b", and sanitizing keeps "b". Empty
// segments at the end are skipped, so "dir//sub//" gives "sub". The query and fragment take no
// part. A percent sign without two hex digits stays as written, so "50%" passes.
TEST(FileNaming, FilenameFromUrlDecodesAndSanitizesTheLastNonEmptySegment)
{
    auto const cases = {
        UrlCase{"https://example.com/files/report%20final.pdf", "report final.pdf"},
        UrlCase{"https://example.com/files/my file.txt", "my file.txt"},
        UrlCase{"https://example.com/%C3%A9t%C3%A9.txt", "\xC3\xA9t\xC3\xA9.txt"},
        UrlCase{"https://example.com/dir/sub/", "sub"},
        UrlCase{"https://example.com/dir//sub//", "sub"},
        UrlCase{"https://example.com/a/b.zip?name=c.zip#d.zip", "b.zip"},
        UrlCase{"https://example.com/a%2Fb", "b"},
        UrlCase{"https://example.com/a%5Cb.txt", "b.txt"},
        UrlCase{"https://example.com/dir/con.txt", "_con.txt"},
        UrlCase{"https://example.com/report%E2%80%AEgpj.exe", "reportgpj.exe"},
        UrlCase{"https://example.com/100%25", "100%"},
        UrlCase{"https://example.com/50%", "50%"},
        // Latin-1 bytes are no UTF-8: the segment stays encoded.
        UrlCase{"https://example.com/%E9t%E9.txt", "%E9t%E9.txt"},
        // Decodes to "...", which sanitizes to nothing; "x" is not tried instead.
        UrlCase{"https://example.com/x/%2E%2E%2E", None},
        UrlCase{"https://example.com/x/%0A", None},
        UrlCase{"https://example.com/", None},
        UrlCase{"https://example.com", None},
        UrlCase{"https://example.com//", None},
    };
    for (auto const& c : cases) {
        auto const parsed = url::Url::parse(c.url);
        // Stops the whole test when a URL does not parse, since the next line dereferences the
        // result.
        ASSERT_TRUE(parsed.has_value()) << c.url;
        EXPECT_EQ(filename_from_url(*parsed), c.expected) << c.url;
    }
}

// The expected value is a plain view, not an optional: every input here gives a string, and two
// quotes alone give an empty one.
struct UnquoteCase
{
    std::string_view label;
    std::string_view value;
    std::string_view expected;
};

// Spaces and tabs around the value go first; then the quotes are removed if the value both starts
// and ends with one. Inside, a backslash is dropped and the character after it kept, so "\n" gives
// the letter n, not a line feed. In the row with a backslash before the closing quote, the last
// quote still closes the string and the backslash is dropped. Without the pair of quotes
// backslashes stay, as in "report\.pdf". A lone quote cannot both open and close, so it is left
// alone.
TEST(FileNaming, UnquoteRemovesQuotesAndBackslashEscapes)
{
    auto const cases = {
        UnquoteCase{"quoted name", "\"report.pdf\"", "report.pdf"},
        UnquoteCase{"trimmed around the quotes", " \t\"report final.pdf\" ", "report final.pdf"},
        UnquoteCase{"spaces inside kept", "\" a \"", " a "},
        UnquoteCase{"escaped quote", "\"say \\\"hi\\\".txt\"", "say \"hi\".txt"},
        UnquoteCase{"escaped backslash", "\"a\\\\b\"", "a\\b"},
        UnquoteCase{"escaped letter", "\"a\\nb\"", "anb"},
        UnquoteCase{"escaped multi-byte character", "\"\\\xC3\xA9t\xC3\xA9\"", "\xC3\xA9t\xC3\xA9"},
        UnquoteCase{"backslash before the closing quote", "\"abc\\\"", "abc"},
        UnquoteCase{"semicolon inside", "\"a;b.txt\"", "a;b.txt"},
        UnquoteCase{"two quotes alone", "\"\"", ""},
        UnquoteCase{"unquoted trimmed only", "  report\\.pdf  ", "report\\.pdf"},
        UnquoteCase{"inner quote of an unquoted value", "a\"b", "a\"b"},
        UnquoteCase{"lone quote", "\"", "\""},
        UnquoteCase{"only an opening quote", "\"abc", "\"abc"},
        UnquoteCase{"only a closing quote", "abc\"", "abc\""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(unquote_quoted_string(c.value), c.expected) << c.label;
    }
}

} // namespace

} // namespace corvantile::test
