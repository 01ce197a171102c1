/*
 * Checks the JSON forms of a download record in both directions. One fixture, half_done_download,
 * is compared with two expected texts: the direct form in field order and the value form with
 * sorted keys. The reading tests start from the direct text, change single members through
 * half_done_with, and compare the result with the fixture or with an exact message. A change to
 * the fixture therefore has to be repeated in both texts. The remaining tests cover new downloads,
 * text that is not UTF-8, array forms, statuses and segments read on their own.
 */
#include "types/download_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvantile::test {
namespace {

using nlohmann::json;
using types::Download;
using types::DownloadStatus;
using types::Segment;

// For known good literals: the parse result is dereferenced without a check, so a malformed text
// is undefined behaviour, not a test failure. The same holds for time below.
types::Uuid uuid(char const* text)
{
    return *types::parse_uuid(text);
}

types::UtcTime time(char const* text)
{
    return *types::parse_utc_time(text);
}

// A download in the middle of its transfer: two segments (the second open-ended), most optionals set, one
// absent, and texts that need escaping.
Download half_done_download()
{
    auto download = Download{};
    download.id = uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
    download.url = "https://example.com/files/big.iso";
    download.final_url = "https://cdn.example.com/big.iso";
    download.filename = "big.iso";
    download.destination = "/home/user/Downloads";
    download.size = 3'000'000;
    // Equals the sum over the segments: 1,000,000 from the first and 500,000 from the second.
    download.downloaded = 1'500'000;
    download.status = DownloadStatus::Downloading;
    // The end is inclusive: the first segment covers bytes 0 to 1,499,999, and the second starts
    // at the next byte. OpenEnd is written as 18446744073709551615, the largest 64-bit value, so
    // it also tests that large numbers survive.
    download.segments = {Segment{0, 0, 1'499'999, 1'000'000, false},
                         Segment{1, 1'500'000, Segment::OpenEnd, 500'000, false}};
    // The nil identifier is a value like any other and is written as zeros, not as null.
    download.queue_id = types::nil_uuid();
    download.category_id = uuid("0f8fad5b-d9cb-469f-a165-70867728950e");
    download.color = "#ff0000";
    // The quotes and the line break have to be escaped in the output.
    download.error = "Network error: \"reset\"\n";
    download.speed_limit = 1'048'576;
    // Seven fraction digits are given and nine are expected in the texts, .123456700. completed_at
    // stays unset and is the one optional written as null.
    download.created_at = time("2025-03-04T05:06:07.1234567Z");
    download.retry_count = 2;
    download.cookies = "a=1; b=2";
    return download;
}

// Must match the writer's output byte for byte, so the members stand in field order and without
// blanks.
auto constexpr HalfDoneDirect =
    R"json({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","url":"https://example.com/files/big.iso",)json"
    R"json("final_url":"https://cdn.example.com/big.iso","filename":"big.iso","destination":"/home/user/Downloads",)json"
    R"json("size":3000000,"downloaded":1500000,"status":"downloading","segments":[)json"
    R"json({"index":0,"start":0,"end":1499999,"downloaded":1000000,"complete":false},)json"
    R"json({"index":1,"start":1500000,"end":18446744073709551615,"downloaded":500000,"complete":false}],)json"
    R"json("queue_id":"00000000-0000-0000-0000-000000000000","category_id":"0f8fad5b-d9cb-469f-a165-70867728950e",)json"
    R"json("color":"#ff0000","error":"Network error: \"reset\"\n","speed_limit":1048576,)json"
    R"json("created_at":"2025-03-04T05:06:07.123456700Z","completed_at":null,"retry_count":2,"cookies":"a=1; b=2"})json";

// The same data with keys in byte order, inside the segments as well.
auto constexpr HalfDoneValue =
    R"json({"category_id":"0f8fad5b-d9cb-469f-a165-70867728950e","color":"#ff0000","completed_at":null,)json"
    R"json("cookies":"a=1; b=2","created_at":"2025-03-04T05:06:07.123456700Z","destination":"/home/user/Downloads",)json"
    R"json("downloaded":1500000,"error":"Network error: \"reset\"\n","filename":"big.iso",)json"
    R"json("final_url":"https://cdn.example.com/big.iso","id":"67e55044-10b1-426f-9247-bb680e5fe0c8",)json"
    R"json("queue_id":"00000000-0000-0000-0000-000000000000","retry_count":2,"segments":[)json"
    R"json({"complete":false,"downloaded":1000000,"end":1499999,"index":0,"start":0},)json"
    R"json({"complete":false,"downloaded":500000,"end":18446744073709551615,"index":1,"start":1500000}],)json"
    R"json("size":3000000,"speed_limit":1048576,"status":"downloading","url":"https://example.com/files/big.iso"})json";

// Compared as text, since parsing the output first would hide a change in key order or spacing.
TEST(DownloadJson, DirectFormListsEveryKeyInFieldOrderWithoutWhiteSpace)
{
    auto const text = types::download_to_json(half_done_download());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, HalfDoneDirect);
}

// The order comes from nlohmann::json, which keeps object keys sorted by default; dump without
// arguments adds no white space.
TEST(DownloadJson, ValueFormListsKeysInByteOrderAtEveryLevel)
{
    auto const value = types::download_to_value(half_done_download());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->dump(), HalfDoneValue);
}

// json::parse sorts the keys of both texts, so the key order is already gone when the reader runs.
// What remains to prove is that both texts hold the full record and that nothing is lost, such as
// the open end or the fraction of a second.
TEST(DownloadJson, BothFormsReadBackToTheSameRecord)
{
    auto const expected = half_done_download();
    for (auto const* text : {HalfDoneDirect, HalfDoneValue}) {
        auto const read = types::download_from_value(json::parse(text));
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(*read, expected);
    }
}

TEST(DownloadJson, NewDownloadIsWrittenWithEighteenKeysAndNullForTheEightOptionals)
{
    auto download = types::new_download("https://example.com/a.zip", "/tmp", types::nil_uuid());
    // Set by hand so that the expected text is known. One fraction digit is padded to three: .5
    // becomes .500.
    download.created_at = time("2025-01-01T00:00:00.5Z");
    auto const direct = json::parse(*types::download_to_json(download));
    ASSERT_EQ(direct.size(), 18U);
    // Absent optionals keep their keys, so readers of the output find the same 18 members whatever
    // is set.
    for (auto const* key :
         {"final_url", "size", "category_id", "color", "error", "speed_limit", "completed_at", "cookies"}) {
        EXPECT_TRUE(direct.at(key).is_null()) << key;
    }
    EXPECT_EQ(direct.at("segments"), json::array());
    EXPECT_EQ(direct.at("status"), "pending");
    EXPECT_EQ(direct.at("created_at"), "2025-01-01T00:00:00.500Z");

    // In byte order category_id comes first and url last, so checking both ends shows the sorting
    // without fixing the random identifier in between.
    auto const value_text = types::download_to_value(download)->dump();
    EXPECT_TRUE(value_text.starts_with(R"({"category_id":null,)")) << value_text;
    EXPECT_TRUE(value_text.ends_with(R"("url":"https://example.com/a.zip"})")) << value_text;
}

// The name is what follows the last slash, taken as it is: a query stays attached and %20 is not
// decoded. A URL that ends in a slash gives an empty name, and one without a slash is used whole.
TEST(DownloadJson, NewDownloadTakesItsNameFromTheLastPartOfTheUrl)
{
    EXPECT_EQ(types::new_download("https://example.com/dir/", "/tmp", {}).filename, "");
    EXPECT_EQ(types::new_download("no-slash-here", "/tmp", {}).filename, "no-slash-here");
    EXPECT_EQ(types::new_download("https://example.com/file.zip?x=1", "/tmp", {}).filename, "file.zip?x=1");
    EXPECT_EQ(types::new_download("https://example.com/a%20b.zip", "/tmp", {}).filename, "a%20b.zip");
    // Equal arguments still give two downloads with different identifiers.
    EXPECT_NE(types::new_download("u", "/tmp", {}).id, types::new_download("u", "/tmp", {}).id);
}

// A path is refused where other texts are repaired, as the next test shows: a path with replaced
// characters would point to a different file.
TEST(DownloadJson, PathThatIsNotUtf8CannotBeWrittenInEitherForm)
{
    auto download = half_done_download();
    download.destination = std::filesystem::path{"/home/user/\xFF\xFE"};
    auto const direct = types::download_to_json(download);
    auto const value = types::download_to_value(download);
    ASSERT_FALSE(direct.has_value());
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(direct.error().message, "path contains invalid UTF-8 characters");
    EXPECT_EQ(value.error().message, "path contains invalid UTF-8 characters");
}

TEST(DownloadJson, TextsThatAreNotUtf8AreWrittenWithReplacementCharacters)
{
    // Database rows can hold any bytes; the written JSON must stay valid.
    auto download = half_done_download();
    // 0xC3 opens a two-byte sequence, but a space cannot continue it, so that one byte is replaced
    // by U+FFFD (EF BF BD) and the space is kept. The space also ends the hex escape; a letter
    // such as b right behind it would be read as another digit.
    download.error = "bad \xC3 byte";
    auto const direct = json::parse(*types::download_to_json(download));
    EXPECT_EQ(direct.at("error"), "bad \xEF\xBF\xBD byte");
}

// The fixture's direct form with some members replaced (or removed when given as discarded).
json half_done_with(json const& changes)
{
    // Works on a fresh copy of the fixture, so cases do not affect one another. Keys the fixture
    // lacks are added, which is how unknown members are tested.
    auto value = json::parse(HalfDoneDirect);
    for (auto const& [key, change] : changes.items()) {
        if (change.is_discarded()) {
            value.erase(key);
        } else {
            value[key] = change;
        }
    }
    return value;
}

// Marks a member for removal. Null cannot serve for this, because null is itself a value that the
// tests need to write.
json const Absent = json(json::value_t::discarded);

// For the optional members a missing key and null mean the same. retry_count is different: missing
// gives 0, but null is refused in the test below.
TEST(DownloadJson, ReaderAppliesDefaultsOffsetsAndIgnoresUnknownKeys)
{
    auto const without_retry_count = types::download_from_value(half_done_with({{"retry_count", Absent}}));
    ASSERT_TRUE(without_retry_count.has_value());
    EXPECT_EQ(without_retry_count->retry_count, 0U);

    auto const optionals_missing = types::download_from_value(
        half_done_with({{"final_url", Absent}, {"size", Absent}, {"cookies", nullptr}, {"speed_limit", nullptr}}));
    ASSERT_TRUE(optionals_missing.has_value());
    EXPECT_FALSE(optionals_missing->final_url || optionals_missing->size || optionals_missing->cookies ||
                 optionals_missing->speed_limit);

    // The offset is applied and then dropped: 10:00 at +02:00 is stored as 08:00 UTC.
    auto const with_offset =
        types::download_from_value(half_done_with({{"completed_at", "2025-01-01T10:00:00+02:00"}}));
    ASSERT_TRUE(with_offset.has_value());
    EXPECT_EQ(format_utc_time(*with_offset->completed_at), "2025-01-01T08:00:00Z");

    // Keys are matched with their case, so "Status" is an unknown key and does not disturb the
    // real "status".
    auto const with_extra = types::download_from_value(half_done_with({{"Status", "weird"}, {"extra", {{"a", 1}}}}));
    ASSERT_TRUE(with_extra.has_value());
    EXPECT_EQ(*with_extra, half_done_download());

    auto const any_id_form =
        types::download_from_value(half_done_with({{"id", "urn:uuid:67E55044-10B1-426F-9247-BB680E5FE0C8"}}));
    ASSERT_TRUE(any_id_form.has_value());
    EXPECT_EQ(any_id_form->id, half_done_download().id);
}

// Holds a parsed value, not text, because download_from_value starts after parsing.
struct RejectCase
{
    json value;
    char const* message;
};

// Each case breaks the good record in one respect, apart from the one without id and segments,
// which shows that id is reported first. Whole-valued 4.0 is refused for an integer, and
// 4294967296 is one above the 32-bit limit. In the nested braces, lists made up of pairs that
// start with a string become objects and other lists become arrays, so {{0, 0, 1, 0}} is one
// segment in array form with a value too few.
TEST(DownloadJson, ReaderRefusesTheWholeRecordForOneBadValue)
{
    auto const cases = std::vector<RejectCase>{
        {half_done_with({{"status", Absent}}), "missing field `status`"},
        {half_done_with({{"id", Absent}, {"segments", Absent}}), "missing field `id`"},
        {half_done_with({{"status", "Pending"}}),
         "unknown variant `Pending`, expected one of `pending`, `downloading`, `paused`, `completed`, `failed`, "
         "`queued`, `cancelled`, `deleted`"},
        {half_done_with({{"retry_count", 4294967296ULL}}), "invalid value: integer `4294967296`, expected u32"},
        {half_done_with({{"retry_count", nullptr}}), "invalid type: null, expected u32"},
        {half_done_with({{"downloaded", -1}}), "invalid value: integer `-1`, expected u64"},
        {half_done_with({{"downloaded", 4.0}}), "invalid type: floating point `4.0`, expected u64"},
        {half_done_with({{"size", "3000000"}}), R"(invalid type: string "3000000", expected u64)"},
        {half_done_with({{"queue_id", "Default"}}),
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `u` at 5"},
        {half_done_with({{"created_at", "yesterday"}}), "input contains invalid characters"},
        {half_done_with({{"segments", json::object()}}), "invalid type: map, expected a sequence"},
        {half_done_with({{"segments", {{{"index", 0}, {"start", 0}, {"end", 1}, {"downloaded", 0}}}}}),
         "missing field `complete`"},
        {half_done_with({{"segments", {{0, 0, 1, 0}}}}), "invalid length 4, expected struct Segment with 5 elements"},
        {half_done_with({{"segments", {"0-1"}}}), R"(invalid type: string "0-1", expected struct Segment)"},
        {half_done_with({{"segments", {{4294967296ULL, 0, 1, 0, false}}}}),
         "invalid value: integer `4294967296`, expected u32"},
        {half_done_with({{"segments", {{0, 0, 1, 0, 1}}}}), "invalid type: integer `1`, expected a boolean"},
        {json("download"), R"(invalid type: string "download", expected struct Download)"},
        {json::array(), "invalid length 0, expected struct Download with 18 elements"},
    };
    // The value is printed with each check to tell the cases apart.
    for (auto const& [value, message] : cases) {
        auto const read = types::download_from_value(value);
        ASSERT_FALSE(read.has_value()) << value.dump();
        EXPECT_EQ(read.error().message, message) << value.dump();
    }
}

TEST(DownloadJson, ReaderAcceptsTheArrayFormsOfDownloadAndSegment)
{
    // The eighteen values in field order, each segment as the array of its five values.
    auto const direct = nlohmann::ordered_json::parse(HalfDoneDirect);
    // Filled by position, so the order of the loop matters: ordered_json keeps the order of the
    // text, while plain json would sort the keys and put values in the wrong places.
    auto array = json::array();
    for (auto const& [key, value] : direct.items()) {
        // The segments are replaced by their own array form, so both levels are tested together.
        array.push_back(key == "segments"
                            ? json::parse("[[0,0,1499999,1000000,false],[1,1500000,18446744073709551615,500000,false]]")
                            : json(value));
    }
    ASSERT_EQ(array.size(), 18U);
    auto const read = types::download_from_value(array);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, half_done_download());
    // The open end must arrive exactly; a detour through a floating-point number would round it.
    EXPECT_EQ(read->segments[1].end, 18446744073709551615ULL);

    // A nineteenth value is refused even though it is null and the first eighteen are good.
    array.push_back(nullptr);
    auto const too_long = types::download_from_value(array);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().message, "invalid length 19, expected fewer elements in array");
}

// The parser settles the repeat before the reader runs: "paused" overwrites "failed", and the
// reader sees a single status.
TEST(DownloadJson, ParsedDocumentsKeepTheLastOfARepeatedKey)
{
    auto const document = json::parse(R"({"status":"failed","status":"paused"})");
    auto value = json::parse(HalfDoneDirect);
    value["status"] = document.at("status");
    auto const read = types::download_from_value(value);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->status, DownloadStatus::Paused);
}

// {{"paused", nullptr}} builds the object {"paused":null}. Any other value under the key, a second
// key or a number is refused.
TEST(DownloadJson, StatusReaderTakesTheWordOrAOneKeyObjectWithNull)
{
    EXPECT_EQ(*types::download_status_from_value("cancelled"), DownloadStatus::Cancelled);
    EXPECT_EQ(*types::download_status_from_value({{"paused", nullptr}}), DownloadStatus::Paused);
    EXPECT_FALSE(types::download_status_from_value({{"paused", 1}}).has_value());
    EXPECT_FALSE(types::download_status_from_value({{"paused", nullptr}, {"failed", nullptr}}).has_value());
    EXPECT_FALSE(types::download_status_from_value(3).has_value());
    // Sends the eight statuses to their names and back, so a name that differs between writer and
    // reader is caught.
    for (auto const status :
         {DownloadStatus::Pending, DownloadStatus::Downloading, DownloadStatus::Paused, DownloadStatus::Completed,
          DownloadStatus::Failed, DownloadStatus::Queued, DownloadStatus::Cancelled, DownloadStatus::Deleted}) {
        auto const name = types::download_status_name(status);
        EXPECT_EQ(*types::download_status_from_value(std::string{name}), status) << name;
    }
}

// Mixes both forms in one list: the first segment is a complete array, the second an object that
// lacks end, downloaded and complete. The first missing field is the one named. The path is "[1]"
// without a leading name because the list itself is the top level here.
TEST(DownloadJson, SegmentsReaderNamesTheOffendingElement)
{
    auto const read = types::segments_from_value(json::parse(R"([[0,0,9,0,false],{"index":1,"start":10}])"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, "missing field `end`");
    EXPECT_EQ(read.error().path, "[1]");
}

} // namespace
} // namespace corvantile::test
