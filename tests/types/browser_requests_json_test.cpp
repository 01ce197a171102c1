/*
 * Pins down how the request readers turn JSON bodies into records, and which message, path and
 * kind they report on refusal. The media tests build their bodies from small text pieces, so that
 * a case differs from an acceptable request in the one member under test. Refusals fall into two
 * kinds: Data for well-formed JSON with an unsuitable value, Syntax for text that is not JSON or
 * has a shape that cannot be the record. The dialog tests add the array form, repeated keys and
 * text around the body.
 */
#include "types/browser_requests_json.hpp"

#include <gtest/gtest.h>

namespace corvantile::test {
namespace {

using types::MediaProtocol;
using types::ReadErrorKind;

// Contains the members the reader insists on and none of the optional ones, so tests can read it
// as it is or add one member.
auto constexpr Media =
    R"({"id":"m1","page_url":"https://video.example/watch","master_url":"https://cdn.example/master.m3u8",)"
    R"("protocol":"hls","variants":[{"url":"https://cdn.example/720.m3u8","label":"720p"}]})";

// The body begins with its opening brace, so tests add a top-level member with insert(1, ...), and
// the inserted text must end in a comma.
std::string request_with_media(std::string const& media)
{
    return R"({"media":)" + media + "}";
}

// Leaves protocol and variants to the caller. The members text must not be empty, since a comma
// already stands before it.
std::string media_with(std::string const& members)
{
    return R"({"id":"m1","page_url":"https://p","master_url":"https://m",)" + members + "}";
}

TEST(BrowserRequestsJson, MediaRequestWithOnlyMedia)
{
    auto const read = types::media_download_request_from_json(request_with_media(Media));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    // Members missing from the body come back as empty optionals, not as defaults such as index 0.
    EXPECT_FALSE(read->variant_index || read->output_filename || read->queue_id);
    EXPECT_EQ(read->media.protocol, MediaProtocol::Hls);
    ASSERT_EQ(read->media.variants.size(), 1U);
    EXPECT_EQ(read->media.variants[0].label, "720p");
    // Unlike duration, a missing audio_only reads as a plain false.
    EXPECT_FALSE(read->media.variants[0].audio_only);
    EXPECT_FALSE(read->media.duration.has_value());
}

// Takes numbers at the top of their range: 4294967295 is the largest 32-bit width and
// 18446744073709551615 the largest 64-bit bandwidth. It also covers null for optional members, the
// one-key object form of protocol, and an unknown member whose nested content has to be skipped.
TEST(BrowserRequestsJson, MediaRequestValues)
{
    auto const read = types::media_download_request_from_json(
        R"({"media":{"id":"m","page_url":"p","page_title":null,"master_url":"u","protocol":{"dash":null},)"
        R"("variants":[{"url":"v","label":"","width":4294967295,"height":null,"bandwidth":18446744073709551615,)"
        R"("codecs":"avc1","audio_only":true,"estimated_size":0}],"duration":12,"cookies":"a=b",)"
        R"("unknown":{"nested":[1,{"deep":true}]}},"variant_index":0,"output_filename":"clip.mp4",)"
        R"("queue_id":"{0F8FAD5B-D9CB-469F-A165-70867728950E}"})");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->media.protocol, MediaProtocol::Dash);
    auto const& variant = read->media.variants.at(0);
    EXPECT_EQ(variant.width, 4294967295U);
    EXPECT_FALSE(variant.height.has_value());
    EXPECT_EQ(variant.bandwidth, 18446744073709551615ULL);
    EXPECT_TRUE(variant.audio_only);
    // The body holds the integer 12; duration accepts it and stores a floating-point number.
    EXPECT_EQ(read->media.duration, 12.0);
    // Index 0 must arrive as a present value, distinct from no index at all.
    EXPECT_EQ(read->variant_index, 0U);
    // Braces and upper case are accepted on input, while the text form is lower case with hyphens
    // and no braces.
    EXPECT_EQ(types::uuid_to_string(*read->queue_id), "0f8fad5b-d9cb-469f-a165-70867728950e");

    // The prefixed form and the form without hyphens are both read as an identifier; null is
    // accepted too and leaves queue_id empty.
    for (auto const* id :
         {"\"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e\"", "\"0F8FAD5BD9CB469FA16570867728950E\"", "null"}) {
        // Position 1 is just behind the opening brace, so the last body starts with
        // {"queue_id":null,"media":
        auto const with_id = types::media_download_request_from_json(
            request_with_media(Media).insert(1, fmt::format(R"("queue_id":{},)", id)));
        ASSERT_TRUE(with_id.has_value()) << id << ": " << with_id.error().message;
        EXPECT_EQ(with_id->queue_id.has_value(), std::string{id} != "null");
    }
}

// The path leads to the offending value, with indexes from 0, and is empty for the top level. For
// a missing field it names the record that lacks it: a media object without id gives "media", not
// "media.id".
struct RejectCase
{
    std::string body;
    char const* message;
    char const* path;
};

// The bodies here are well-formed JSON, so each refusal is of kind Data. Several cases sit right
// beside an accepted value: width 4294967296 is one above the 32-bit limit, 1.0 is no index
// although it is whole, and audio_only may be missing but not null. When several fields are
// missing, one is named: the second case lacks both id and page_url and reports id.
TEST(BrowserRequestsJson, MediaRequestRefusals)
{
    auto const cases = std::vector<RejectCase>{
        {R"({"variant_index":0})", "missing field `media`", ""},
        {request_with_media(R"({"master_url":"u","protocol":"hls","variants":[]})"), "missing field `id`", "media"},
        {request_with_media(R"({"id":"m","page_url":"p","master_url":"u","protocol":"hls"})"),
         "missing field `variants`", "media"},
        {request_with_media(media_with(R"("protocol":"direct","variants":null)")),
         "invalid type: null, expected a sequence", "media.variants"},
        {request_with_media(media_with(R"("protocol":"direct","variants":[{"label":"x"}])")), "missing field `url`",
         "media.variants[0]"},
        {request_with_media(
             media_with(R"("protocol":"direct","variants":[{"url":"v","label":"x","audio_only":null}])")),
         "invalid type: null, expected a boolean", "media.variants[0].audio_only"},
        {request_with_media(
             media_with(R"("protocol":"direct","variants":[{"url":"v","label":"x","width":4294967296}])")),
         "invalid value: integer `4294967296`, expected u32", "media.variants[0].width"},
        {request_with_media(media_with(R"("protocol":"direct","variants":[{"url":1,"label":"x"}])")),
         "invalid type: integer `1`, expected a string", "media.variants[0].url"},
        {request_with_media(media_with(R"("variants":[],"protocol":"HLS")")),
         "unknown variant `HLS`, expected one of `direct`, `hls`, `dash`", "media.protocol"},
        {request_with_media(media_with(R"("variants":[],"protocol":{"Dash":null})")),
         "unknown variant `Dash`, expected one of `direct`, `hls`, `dash`", "media.protocol"},
        {request_with_media(media_with(R"("variants":[],"protocol":{"dash":1})")),
         "invalid type: integer `1`, expected unit variant", "media.protocol"},
        {request_with_media(media_with(R"("protocol":"direct","variants":[],"duration":"12")")),
         R"(invalid type: string "12", expected f64)", "media.duration"},
        {request_with_media(Media).insert(1, R"("variant_index":-1,)"), "invalid value: integer `-1`, expected u64",
         "variant_index"},
        {request_with_media(Media).insert(1, R"("variant_index":1.0,)"),
         "invalid type: floating point `1.0`, expected u64", "variant_index"},
        {request_with_media(Media).insert(1, R"("queue_id":"Default queue",)"),
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `u` at 5",
         "queue_id"},
        {request_with_media(Media).insert(1, R"("queue_id":5,)"), "invalid type: integer `5`, expected a UUID string",
         "queue_id"},
        {"[]", "invalid length 0, expected struct MediaDownloadRequest with 4 elements", ""},
        {"true", "invalid type: boolean `true`, expected struct MediaDownloadRequest", ""},
    };
    // The body is printed with each check, as the loop would otherwise not show which case failed.
    for (auto const& [body, message, path] : cases) {
        auto const read = types::media_download_request_from_json(body);
        ASSERT_FALSE(read.has_value()) << body;
        EXPECT_EQ(read.error().message, message) << body;
        EXPECT_EQ(read.error().path, path) << body;
        EXPECT_EQ(read.error().kind, ReadErrorKind::Data) << body;
    }
}

// The line between the kinds is fine: {"dash":1} is a Data error in the test above, while null, an
// array or an object with two keys in the same place is a Syntax error. The byte 0xFF cannot occur
// in UTF-8, so it fails although the braces and quotes are in order.
TEST(BrowserRequestsJson, MalformedBodiesAndShapesAreSyntaxErrors)
{
    // Not JSON at all, or a shape that no reading of the text could take as the record.
    for (auto const& body : {request_with_media(media_with(R"("variants":[],"protocol":null)")),
                             request_with_media(media_with(R"("variants":[],"protocol":{"dash":null,"hls":null})")),
                             request_with_media(media_with(R"("variants":[],"protocol":["hls"])")),
                             std::string{R"({"media":)"}, std::string{"{\"media\":\"\xFF\"}"}, std::string{}}) {
        auto const read = types::media_download_request_from_json(body);
        ASSERT_FALSE(read.has_value()) << body;
        EXPECT_EQ(read.error().kind, ReadErrorKind::Syntax) << body << ": " << read.error().message;
    }
    // An array with too many values is a Syntax error with its own wording; one with too few names
    // the record it should fill.
    auto const too_long = types::show_batch_dialog_request_from_json(R"([["a"],null,"extra"])");
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().kind, ReadErrorKind::Syntax);
    EXPECT_EQ(too_long.error().message, "invalid length 3, expected fewer elements in array");
}

// White space before the object is skipped, and reading stops at its closing brace, so the words
// after it do no harm. A null cookies value counts the same as a missing one.
TEST(BrowserRequestsJson, ShowDialogRequestRules)
{
    auto const read = types::show_dialog_request_from_json(
        " \n\t{\"url\":\"https://a/b.zip\",\"cookies\":null,\"extra\":{\"x\":[1,2]}} and then some text");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->url, "https://a/b.zip");
    EXPECT_FALSE(read->cookies || read->referrer || read->filename);

    // In the array form the position decides which member a value goes to, so null has to hold the
    // place of an absent one.
    auto const positional = types::show_dialog_request_from_json(R"(["u","r",null,"c"])");
    ASSERT_TRUE(positional.has_value());
    EXPECT_EQ(*positional, (types::ShowDialogRequest{"u", "r", std::nullopt, "c"}));

    // The first referrer is null, yet the second still counts as a repeat: what matters is that
    // the key was seen, not that it had a value.
    auto const twice = types::show_dialog_request_from_json(R"({"url":"u","referrer":null,"referrer":"r"})");
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error().message, "duplicate field `referrer`");

    auto const missing = types::show_dialog_request_from_json(R"({"referrer":"r"})");
    EXPECT_EQ(missing.error().message, "missing field `url`");

    // A UTF-8 byte order mark is not JSON white space, so it is refused where blanks and line
    // breaks are skipped.
    auto const bom = types::show_dialog_request_from_json("\xEF\xBB\xBF{\"url\":\"u\"}");
    ASSERT_FALSE(bom.has_value());
    EXPECT_EQ(bom.error().kind, ReadErrorKind::Syntax);
}

// The two forms differ in what may be left out. The object form accepts a body with urls alone,
// while the array form needs both elements, with null standing for no referrer.
TEST(BrowserRequestsJson, ShowBatchDialogRequestRules)
{
    auto const positional = types::show_batch_dialog_request_from_json(R"([["https://a","https://b"],null])");
    ASSERT_TRUE(positional.has_value());
    EXPECT_EQ(positional->urls, (std::vector<std::string>{"https://a", "https://b"}));
    EXPECT_FALSE(positional->referrer.has_value());

    // An empty list is a valid value; a null list, tested below, is not.
    auto const empty = types::show_batch_dialog_request_from_json(R"({"urls":[]})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->urls.empty());

    EXPECT_EQ(types::show_batch_dialog_request_from_json(R"([["https://a"]])").error().message,
              "invalid length 1, expected struct ShowBatchDialogRequest with 2 elements");
    // Indexes in paths start at 0, so the number 2 in second place is reported at urls[1].
    EXPECT_EQ(types::show_batch_dialog_request_from_json(R"({"urls":["a",2]})").error().path, "urls[1]");
    EXPECT_EQ(types::show_batch_dialog_request_from_json(R"({"urls":null})").error().message,
              "invalid type: null, expected a sequence");
}

} // namespace
} // namespace corvantile::test
