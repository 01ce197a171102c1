/*
 * Checks how range and length headers are parsed, and how the answer to one segment's request is
 * judged from its status and headers. The verdict is a usable answer with the last byte to keep, a
 * changed resource, or an error. The asks are built by small helpers around a 10,000-byte file or
 * an open end, and no server is involved, so each case is just a status and a few header fields.
 */
#include "core/engine/range_headers.hpp"
#include "core/engine/segment_answer.hpp"
#include "core/http/headers.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

namespace corvantile::test {
namespace {

using engine::SegmentAsk;
using engine::TotalSource;
using engine::UsableAnswer;
using types::CoreError;

// Fields are added in the order of the list, and an empty list makes an answer without headers.
http::Headers headers_of(std::initializer_list<std::pair<char const*, char const*>> fields)
{
    auto headers = http::Headers{};
    for (auto const& [name, value] : fields) {
        headers.add(name, value);
    }
    return headers;
}

TEST(RangeHeadersTest, ByteCounts)
{
    EXPECT_EQ(engine::parse_byte_count("5000"), 5000U);
    EXPECT_EQ(engine::parse_byte_count("+5000"), 5000U);
    // This is the largest value of 64 bits. The last bad entry below is one more, and must be
    // refused instead of wrapping around to 0.
    EXPECT_EQ(engine::parse_byte_count("18446744073709551615"), 18446744073709551615U);
    for (auto const* bad : {"", "+", "-1", "++1", "1 2", "0x10", "18446744073709551616"}) {
        EXPECT_EQ(engine::parse_byte_count(bad), std::nullopt) << bad;
    }
    EXPECT_TRUE(engine::accepts_byte_ranges(headers_of({{"Accept-Ranges", "bytes"}})));
    // The unit is compared with its case, so "Bytes" does not count as range support.
    EXPECT_FALSE(engine::accepts_byte_ranges(headers_of({{"Accept-Ranges", "Bytes"}})));
    EXPECT_FALSE(engine::accepts_byte_ranges(headers_of({{"Accept-Ranges", "none"}})));
    EXPECT_FALSE(engine::accepts_byte_ranges(headers_of({})));
    // Bytes outside ASCII in the value give no length, just as a missing header would.
    EXPECT_EQ(engine::content_length(headers_of({{"Content-Length", "caf\xc3\xa9"}})), std::nullopt);
}

TEST(RangeHeadersTest, ContentRanges)
{
    using engine::ContentRange;
    struct Case
    {
        char const* value;
        std::optional<ContentRange> range;
        std::optional<std::uint64_t> total;
    };
    // The range and the total are judged apart. A range needs the unit "bytes", ends in order and
    // a last byte below the total; the total is the count after the slash, or the whole value if
    // there is no slash. So "bytes 0-9/5" has no range, as byte 9 lies past a 5-byte file, but
    // still gives the total 5. A plus sign is accepted in the total alone and spoils the range.
    Case const cases[] = {
        {"bytes 0-499/1234", ContentRange{0, 499, 1234}, 1234},
        {"bytes 500-999/*", ContentRange{500, 999, std::nullopt}, std::nullopt},
        {"bytes */1234", std::nullopt, 1234},
        {"bytes 5-4/10", std::nullopt, 10},
        {"bytes 0-9/5", std::nullopt, 5},
        {"items 0-9/10", std::nullopt, 10},
        {"bytes 0-0/+1", std::nullopt, 1},
        {"1234", std::nullopt, 1234},
        {"bytes 0-0/0x10", std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        auto const headers = headers_of({{"Content-Range", c.value}});
        EXPECT_EQ(engine::content_range(headers), c.range);
        EXPECT_EQ(engine::content_range_total(headers), c.total);
    }
}

// A ranged ask of the middle of a 10,000-byte file, as a segment of a four-segment plan makes it.
SegmentAsk middle_ask()
{
    // The segment covers 2500 to 4999 and its first 500 bytes are already held, which is why the
    // ask starts at 3000.
    return SegmentAsk{.index = 1, .segment_start = 2500, .offset = 3000, .last = 4999, .download_size = 10'000};
}

SegmentAsk whole_file_ask(std::uint64_t offset)
{
    // The single segment ends at byte 9999, the last of the file. An offset above 0 stands for a
    // resumed download.
    return SegmentAsk{.index = 0, .segment_start = 0, .offset = offset, .last = 9999, .download_size = 10'000};
}

SegmentAsk open_ask(std::uint64_t offset)
{
    // The last byte and the download size keep their defaults, since an open end knows neither.
    return SegmentAsk{.index = 0, .segment_start = 0, .offset = offset, .open_end = true};
}

TEST(SegmentAnswerTest, PartialAnswers)
{
    auto const fits =
        engine::check_segment_answer(middle_ask(), 206, headers_of({{"Content-Range", "bytes 3000-4999/10000"}}), "");
    EXPECT_EQ(std::get<UsableAnswer>(fits), (UsableAnswer{.last_byte = 4999}));

    auto const shorter =
        engine::check_segment_answer(middle_ask(), 206, headers_of({{"Content-Range", "bytes 3000-3499/10000"}}), "");
    EXPECT_EQ(std::get<UsableAnswer>(shorter).last_byte, 3499U) << "the rest is asked for again";

    auto const longer =
        engine::check_segment_answer(middle_ask(), 206, headers_of({{"Content-Range", "bytes 3000-9999/10000"}}), "");
    EXPECT_EQ(std::get<UsableAnswer>(longer).last_byte, 4999U) << "nothing past the segment is kept";

    // The answer must start exactly at the offset: 0 would repeat the file's beginning, 3001 would
    // leave a hole at byte 3000, and "*" names no start at all.
    for (auto const* wrong : {"bytes 0-1999/10000", "bytes 3001-4999/10000", "bytes */10000"}) {
        auto const answer = engine::check_segment_answer(middle_ask(), 206, headers_of({{"Content-Range", wrong}}), "");
        auto const* error = std::get_if<CoreError>(&answer);
        ASSERT_NE(error, nullptr) << wrong;
        EXPECT_EQ(types::to_string(*error),
                  "Server error: 206 - Failed to download segment 1: the answer does not start at byte 3000");
    }
    // Without a Content-Range the body of a 206 cannot be placed in the file, so this is an error
    // too.
    auto const missing = engine::check_segment_answer(middle_ask(), 206, headers_of({}), "");
    EXPECT_TRUE(std::holds_alternative<CoreError>(missing));

    // The range itself fits the ask, so only the total of 12000 against the planned 10000 gives
    // the change away. The ranges were honoured, hence the flag stays false.
    auto const grown =
        engine::check_segment_answer(middle_ask(), 206, headers_of({{"Content-Range", "bytes 3000-4999/12000"}}), "");
    auto const* changed = std::get_if<engine::ResourceChanged>(&grown);
    ASSERT_NE(changed, nullptr);
    EXPECT_FALSE(changed->ranges_ignored);
    EXPECT_EQ(changed->reason, "the file is now 12000 bytes instead of 10000");
}

TEST(SegmentAnswerTest, WholeFileAnswersToRangedAsks)
{
    auto const length = headers_of({{"Content-Length", "10000"}});
    // A whole-file answer can serve an ask from byte 0, because its body begins where the segment
    // does. Unlike the fitting 206 answers, it is returned with excess_means_change set.
    auto const from_start = engine::check_segment_answer(whole_file_ask(0), 200, length, "");
    EXPECT_EQ(std::get<UsableAnswer>(from_start), (UsableAnswer{.last_byte = 9999, .excess_means_change = true}));

    // The same body would start at byte 0 where bytes 400 and 3000 are wanted. The size still
    // matches, so the reason given is that the ranges were ignored.
    for (auto const& ask : {whole_file_ask(400), middle_ask()}) {
        auto const ignored = engine::check_segment_answer(ask, 200, length, "");
        auto const* changed = std::get_if<engine::ResourceChanged>(&ignored);
        ASSERT_NE(changed, nullptr);
        EXPECT_TRUE(changed->ranges_ignored);
        EXPECT_EQ(changed->status, 200U);
    }

    // The ask starts at 0 and needs no range support, so the length of 9000 against 10,000 is the
    // whole reason here.
    auto const other_size =
        engine::check_segment_answer(whole_file_ask(0), 200, headers_of({{"Content-Length", "9000"}}), "");
    ASSERT_TRUE(std::holds_alternative<engine::ResourceChanged>(other_size));
    EXPECT_FALSE(std::get<engine::ResourceChanged>(other_size).ranges_ignored);
}

TEST(SegmentAnswerTest, OpenEndedAsksLearnTheTotal)
{
    // A length of 5000 from offset 0 puts the last byte at 4999 and the total at 5000.
    auto const first = engine::check_segment_answer(open_ask(0), 200, headers_of({{"Content-Length", "5000"}}), "");
    EXPECT_EQ(std::get<UsableAnswer>(first),
              (UsableAnswer{.last_byte = 4999, .total = 5000, .total_source = TotalSource::ContentLength}));

    // With no length there is nothing to learn, and every field keeps its default.
    auto const chunked = engine::check_segment_answer(open_ask(0), 200, headers_of({}), "");
    EXPECT_EQ(std::get<UsableAnswer>(chunked), UsableAnswer{});

    // Content-Range takes precedence as the source of the total when both headers are there. The
    // length of 2000 covers only the bytes from 3000 on.
    auto const by_range = engine::check_segment_answer(
        open_ask(3000), 206, headers_of({{"Content-Range", "bytes 3000-4999/5000"}, {"Content-Length", "2000"}}), "");
    EXPECT_EQ(std::get<UsableAnswer>(by_range).total, 5000U);
    EXPECT_EQ(std::get<UsableAnswer>(by_range).total_source, TotalSource::ContentRange);

    // The "*" hides the total, so it is derived as offset plus length: 3000 + 2000 = 5000.
    auto const by_length = engine::check_segment_answer(
        open_ask(3000), 206, headers_of({{"Content-Range", "bytes 3000-4999/*"}, {"Content-Length", "2000"}}), "");
    EXPECT_EQ(std::get<UsableAnswer>(by_length).total, 5000U) << "the length counts from the offset";

    // A 416 means success when the reported total equals the offset: all 5000 bytes are held and
    // none are left to send.
    auto const resumed_from_the_end =
        engine::check_segment_answer(open_ask(5000), 416, headers_of({{"Content-Range", "bytes */5000"}}), "");
    EXPECT_TRUE(std::get<UsableAnswer>(resumed_from_the_end).already_complete);

    auto const shrunk =
        engine::check_segment_answer(open_ask(5000), 416, headers_of({{"Content-Range", "bytes */4000"}}), "");
    EXPECT_TRUE(std::holds_alternative<engine::ResourceChanged>(shrunk)) << "a part longer than the file";
    // A segment with a known end is treated the same way: 2000 bytes reported against the planned
    // 10,000 is a change, not a failed request.
    auto const other_size =
        engine::check_segment_answer(middle_ask(), 416, headers_of({{"Content-Range", "bytes */2000"}}), "");
    EXPECT_TRUE(std::holds_alternative<engine::ResourceChanged>(other_size));

    auto const known_end =
        engine::check_segment_answer(middle_ask(), 206, headers_of({{"Content-Range", "bytes 3000-4999/10000"}}), "");
    EXPECT_EQ(std::get<UsableAnswer>(known_end).total, std::nullopt)
        << "a segment with a known end never learns a size";
}

TEST(SegmentAnswerTest, FailingStatuses)
{
    // The domain is the host without its port, while the full URL is kept beside it.
    auto const refused =
        engine::check_segment_answer(middle_ask(), 401, headers_of({}), "http://cdn.example.com:8080/f.bin");
    EXPECT_EQ(std::get<CoreError>(refused),
              (CoreError{CoreError::AuthRequired{"cdn.example.com", "http://cdn.example.com:8080/f.bin", 401}}));
    // A 403 asks for a login just as a 401 does. A URL that cannot be parsed yields a placeholder
    // domain instead of another kind of error.
    auto const forbidden = engine::check_segment_answer(middle_ask(), 403, headers_of({}), "not a url");
    EXPECT_EQ(std::get<CoreError>(forbidden).get_if<CoreError::AuthRequired>()->domain, "unknown");

    // The 416 is here because it comes without a Content-Range: with no total to compare, it
    // proves neither a complete part nor a changed file.
    for (auto const status : {404U, 500U, 416U, 304U}) {
        auto const answer = engine::check_segment_answer(middle_ask(), status, headers_of({}), "");
        EXPECT_EQ(std::get<CoreError>(answer),
                  (CoreError{CoreError::Server{static_cast<std::uint16_t>(status), "Failed to download segment 1"}}))
            << status;
    }
}

} // namespace
} // namespace corvantile::test
