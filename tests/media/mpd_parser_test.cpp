/*
 * Feeds small MPD documents to the parser and compares the resulting manifest, mostly through the
 * flattened list of Representations. The tests cover what a Representation inherits from its
 * AdaptationSet, how malformed numbers are treated, where base addresses and segment lists come
 * from, and which elements are dropped. Documents expected to parse go through parsed(); the
 * malformed ones call media::parse_mpd directly, because there the error itself is the result.
 * Several expectations fix lenient behaviour that a schema-minded rewrite would change.
 */
#include "core/media/mpd_parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvantile::test {
namespace {

using media::DashManifest;
using media::DashRepresentation;
using media::DashSegmentTemplate;

// Reports a parse error as a non-fatal failure and goes on with an empty manifest, so a test that
// indexes into the result needs an ASSERT on the size first.
DashManifest parsed(std::string const& text)
{
    auto manifest = media::parse_mpd(text);
    if (!manifest) {
        ADD_FAILURE() << types::to_string(manifest.error());
        return {};
    }
    return std::move(*manifest);
}

// The Representations of every set, in document order.
std::vector<DashRepresentation> representations(DashManifest const& manifest)
{
    auto all = std::vector<DashRepresentation>{};
    for (auto const& set : manifest.adaptation_sets) {
        all.insert(all.end(), set.representations.begin(), set.representations.end());
    }
    return all;
}

// The set's attributes and template are the starting values, and a Representation's own attributes
// replace them one by one. Thus "hd" keeps the set's codecs and MIME type, "sd" replaces both, and
// both carry the same template.
TEST(MpdParser, RepresentationsStartFromTheirSetAndKeepWhatTheyStateThemselves)
{
    auto const manifest = parsed(R"(<?xml version="1.0"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" mediaPresentationDuration="PT1M30.5S">
  <Period>
    <AdaptationSet mimeType="video/mp4" codecs="avc1.64001f">
      <SegmentTemplate media="v-$RepresentationID$-$Number$.m4s" initialization="v-$RepresentationID$.m4s"
                       duration="4000" timescale="1000" startNumber="5"/>
      <Representation id="hd" bandwidth="3000000" width="1280" height="720"/>
      <Representation id="sd" bandwidth="+800000" width="640" height="360" codecs="avc1.4d401e" mimeType="video/webm"/>
    </AdaptationSet>
  </Period>
</MPD>)");

    // PT1M30.5S is 60 + 30.5 seconds.
    EXPECT_DOUBLE_EQ(manifest.media_presentation_duration, 90.5);
    // The initialisers are positional: media, initialization, start number, timescale, duration.
    auto const set_template =
        DashSegmentTemplate{"v-$RepresentationID$-$Number$.m4s", "v-$RepresentationID$.m4s", 5, 1000, 4000};
    auto const expected = std::vector<DashRepresentation>{
        {"hd", 3000000U, 1280U, 720U, "avc1.64001f", "video/mp4", std::nullopt, set_template, {}},
        {"sd", 800000U, 640U, 360U, "avc1.4d401e", "video/webm", std::nullopt, set_template, {}},
    };
    EXPECT_EQ(representations(manifest), expected);
    ASSERT_EQ(manifest.adaptation_sets.size(), 1U);
    EXPECT_EQ(manifest.adaptation_sets[0].mime_type, "video/mp4");
    EXPECT_EQ(manifest.adaptation_sets[0].segment_template, set_template);
}

// One template is carried through the set and changed in place. After "a" it holds the new media
// and still the timescale 90000, so "b" gets the same without stating anything. "c" then changes
// only the two attributes it names and keeps the media of "a".
TEST(MpdParser, ARepresentationTemplateIsWrittenIntoItsSetForTheRepresentationsAfterIt)
{
    auto const all = representations(parsed(R"(<MPD><Period><AdaptationSet>
      <SegmentTemplate media="set.m4s" timescale="90000"/>
      <Representation id="a"><SegmentTemplate media="a-$Number$.m4s" duration="x"/></Representation>
      <Representation id="b"/>
      <Representation id="c"><SegmentTemplate timescale="x" startNumber="-1"/></Representation>
    </AdaptationSet><AdaptationSet><Representation id="d"/></AdaptationSet></Period></MPD>)"));

    ASSERT_EQ(all.size(), 4U);
    // The duration "x" cannot be read and gives 0, unlike a malformed timescale or startNumber,
    // which give 1. The start number 0 here means that none was stated.
    EXPECT_EQ(all[0].segment_template, (DashSegmentTemplate{"a-$Number$.m4s", std::nullopt, 0, 90000, 0}));
    EXPECT_EQ(all[1].segment_template, (DashSegmentTemplate{"a-$Number$.m4s", std::nullopt, 0, 90000, 0}));
    EXPECT_EQ(all[2].segment_template, (DashSegmentTemplate{"a-$Number$.m4s", std::nullopt, 1, 1, 0}))
        << "malformed timescale and startNumber give 1";
    EXPECT_EQ(all[3].segment_template, DashSegmentTemplate{}) << "a new set starts with an empty template";
}

// A number that cannot be read leaves its field empty and costs neither the Representation nor its
// other fields. The trailing blank, the minus sign, the hexadecimal form and the 64-bit overflow
// are each refused, while a leading plus is accepted.
TEST(MpdParser, ReadsNumbersStrictlyAndLeavesMalformedOnesAbsent)
{
    auto const all = representations(parsed(R"(<MPD><AdaptationSet>
      <Representation id="1" bandwidth="5 " width="-1" height="+720"/>
      <Representation bandwidth="18446744073709551616" width="4294967295" height="0x10"/>
    </AdaptationSet></MPD>)"));

    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].bandwidth, std::nullopt);
    EXPECT_EQ(all[0].width, std::nullopt);
    EXPECT_EQ(all[0].height, 720U);
    EXPECT_EQ(all[1].id, std::nullopt);
    EXPECT_EQ(all[1].bandwidth, std::nullopt);
    // The largest 32-bit value still fits.
    EXPECT_EQ(all[1].width, 4294967295U);
    EXPECT_EQ(all[1].height, std::nullopt);
}

// Inside a Representation any element's text can become the base, not just that of BaseURL, and a
// later non-empty text replaces an earlier one. That is why the Label's "English" wins over
// "a.mp4", and why the blank text between the tags does not erase a base.
TEST(MpdParser, TheLastNonEmptyTextInsideARepresentationIsItsBase)
{
    auto const all = representations(parsed(R"(<MPD>
      <BaseURL>https://outside.example.com/</BaseURL>
      <AdaptationSet>
        <BaseURL>set/</BaseURL>
        <Representation id="bare"/>
        <Representation id="plain"><BaseURL>  video/seg&amp;1.mp4
        </BaseURL></Representation>
        <Representation id="cdata"><BaseURL><![CDATA[cdata.mp4]]></BaseURL></Representation>
        <Representation id="split"><BaseURL>first<!-- note -->second</BaseURL></Representation>
        <Representation id="last"><BaseURL>a.mp4</BaseURL><Label>English</Label></Representation>
        <Representation id="refs"><BaseURL>&#x63;&#104;&lt;&gt;&quot;&apos;.mp4</BaseURL></Representation>
      </AdaptationSet>
    </MPD>)"));

    ASSERT_EQ(all.size(), 6U);
    EXPECT_EQ(all[0].base, std::nullopt) << "a BaseURL outside every Representation is not used";
    // The entity splits the text into pieces. They have to be joined before trimming, and the line
    // break and indentation ahead of the end tag are then removed.
    EXPECT_EQ(all[1].base, "video/seg&1.mp4") << "text pieces joined, trimmed once";
    EXPECT_EQ(all[2].base, std::nullopt) << "CDATA content is never a base";
    EXPECT_EQ(all[3].base, "second") << "a comment ends a text";
    EXPECT_EQ(all[4].base, "English");
    // Hexadecimal and decimal character references as well as the predefined entities are
    // resolved: x63 is "c" and 104 is "h".
    EXPECT_EQ(all[5].base, "ch<>\"'.mp4");
}

TEST(MpdParser, TakesSegmentUrlsOnlyInsideASegmentList)
{
    auto const all = representations(parsed(R"(<MPD><AdaptationSet>
      <Representation id="r">
        <SegmentURL media="outside.m4s"/>
        <SegmentList>
          <Initialization sourceURL="init.m4s"/>
          <SegmentURL media="s1.m4s?a=1&amp;b=2"/>
          <SegmentURL mediaRange="0-99"/>
          <SegmentURL media="s2.m4s"></SegmentURL>
        </SegmentList>
        <SegmentURL media="after.m4s"/>
      </Representation>
    </AdaptationSet></MPD>)"));

    ASSERT_EQ(all.size(), 1U);
    // Entries before and after the list are ignored, the Initialization address is not added, and
    // a SegmentURL with only a mediaRange leaves no empty entry. Document order is kept.
    EXPECT_EQ(all[0].segment_list, (std::vector<std::string>{"s1.m4s?a=1&b=2", "s2.m4s"}));
}

// Names are compared as written, prefix and letter case included. Here even the root goes
// unrecognised, so its duration is not read either and the manifest equals an empty one.
TEST(MpdParser, MatchesNamesExactlyWithoutNamespaces)
{
    auto const prefixed = parsed(R"(<mpd:MPD xmlns:mpd="urn:mpeg:dash:schema:mpd:2011" mediaPresentationDuration="PT5S">
      <mpd:AdaptationSet><mpd:Representation id="x"/></mpd:AdaptationSet>
      <adaptationset><representation id="y"/></adaptationset>
    </mpd:MPD>)");

    EXPECT_EQ(prefixed, DashManifest{});
}

TEST(MpdParser, DropsWhatIsNotInsideItsParent)
{
    // There is room for one open set at a time. The inner start tag replaces the outer set
    // together with "lost", the inner end tag stores "kept", and the outer end tag then adds no
    // second set.
    auto const manifest = parsed(R"(<MPD>
      <Representation id="no-set"/>
      <AdaptationSet codecs="discarded"><Representation id="lost"/>
        <AdaptationSet codecs="kept"><Representation id="kept"/></AdaptationSet>
      </AdaptationSet>
    </MPD>)");

    ASSERT_EQ(manifest.adaptation_sets.size(), 1U) << "the inner start discards the outer set";
    EXPECT_EQ(manifest.adaptation_sets[0].codecs, "kept");
    ASSERT_EQ(manifest.adaptation_sets[0].representations.size(), 1U);
    EXPECT_EQ(manifest.adaptation_sets[0].representations[0].id, "kept");
}

// In UTF-8 the accented letter takes two bytes, C3 A9. Obeying the declared ISO-8859-1 would turn
// each of them into two characters.
TEST(MpdParser, TakesTheTextAsUtf8WhateverTheDeclarationSays)
{
    auto const all =
        representations(parsed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<MPD><AdaptationSet><Representation id=\"caf\u00E9\">"
                               "<BaseURL>\u00E9t\u00E9.mp4</BaseURL></Representation></AdaptationSet></MPD>"));

    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all[0].id, "caf\u00E9");
    EXPECT_EQ(all[0].base, "\u00E9t\u00E9.mp4");
}

// Only finished sets reach the manifest: the second one is still open at the end and is left out
// with its Representation. Running out of text between tags is no error, whereas a cut inside a
// tag is one, as "<MPD><Repr" shows in the next test.
TEST(MpdParser, ADocumentThatStopsInsideOpenElementsKeepsWhatWasClosed)
{
    auto const manifest = parsed(R"(<MPD mediaPresentationDuration="PT4S"><Period>
      <AdaptationSet><Representation id="done"/></AdaptationSet>
      <AdaptationSet><Representation id="open">)");

    ASSERT_EQ(manifest.adaptation_sets.size(), 1U);
    EXPECT_EQ(manifest.adaptation_sets[0].representations[0].id, "done");
    EXPECT_DOUBLE_EQ(manifest.media_presentation_duration, 4.0);

    // A document without a root element is an empty manifest, not a parse error.
    EXPECT_EQ(parsed(""), DashManifest{});
    EXPECT_EQ(parsed("  <!-- nothing -->  "), DashManifest{});
}

TEST(MpdParser, MalformedMarkupFailsWithTheParsersText)
{
    // In order: a mismatched end tag, an end tag without a start, an unquoted attribute value, a
    // repeated attribute, an undeclared entity, and a text that breaks off inside a tag.
    for (auto const* text :
         {"<MPD><AdaptationSet></Representation></MPD>", "</MPD>",
          "<MPD><AdaptationSet mimeType=video/mp4></AdaptationSet></MPD>",
          "<MPD><Representation id=\"a\" id=\"b\"/></MPD>", "<MPD>&undeclared;</MPD>", "<MPD><Repr"}) {
        auto const manifest = media::parse_mpd(text);
        ASSERT_FALSE(manifest) << text;
        EXPECT_TRUE(types::to_string(manifest.error()).starts_with("Invalid operation: MPD XML parse error: "))
            << types::to_string(manifest.error());
    }
    auto const mismatched = media::parse_mpd("<MPD>\n  <AdaptationSet></Representation></MPD>");
    ASSERT_FALSE(mismatched);
    // On the second line two blanks, the 15 characters of the start tag and the two that open the
    // end tag precede the wrong name, so it begins at offset 19, counted from zero.
    EXPECT_EQ(types::to_string(mismatched.error()),
              "Invalid operation: MPD XML parse error: mismatched tag at line 2, column 19");
}

} // namespace
} // namespace corvantile::test
