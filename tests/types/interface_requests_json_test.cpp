/*
 * Checks how JSON request values become ProbedInfo, batch download items and DownloadUpdates. Each
 * reader returns either the record or an error, and the tests compare the record field by field or
 * the error message word for word. A record can come as an object or as an array whose elements
 * stand in field order and whose length must match. The updates go through a table of cases,
 * because a null there can mean something other than a missing key.
 */
#include "types/interface_requests_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvantile::test {
namespace {

using nlohmann::json;
using types::DownloadUpdates;
using types::ProbedInfo;

TEST(InterfaceRequestsJson, ProbedInfoTakesMissingAndNullAsNoValue)
{
    EXPECT_EQ(*types::probed_info_from_value(json::object()), ProbedInfo{});
    EXPECT_EQ(*types::probed_info_from_value({{"size", nullptr}, {"filename", "a.zip"}}),
              (ProbedInfo{std::nullopt, std::nullopt, "a.zip"}));
    // The array form assigns by position: 10 lands in the size and the third element, null, leaves
    // the file name empty.
    EXPECT_EQ(*types::probed_info_from_value({"https://f", 10, nullptr}), (ProbedInfo{"https://f", 10, std::nullopt}));

    // A negative integer has the right type but lies outside the range, hence "invalid value"; 1.5
    // is refused for its type.
    EXPECT_EQ(types::probed_info_from_value({{"size", -1}}).error().message,
              "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(types::probed_info_from_value({{"size", 1.5}}).error().message,
              "invalid type: floating point `1.5`, expected u64");
    // Null elements count towards the length, so two are too few for three fields. Too many
    // elements get a different wording.
    EXPECT_EQ(types::probed_info_from_value({nullptr, nullptr}).error().message,
              "invalid length 2, expected struct ProbedInfo with 3 elements");
    EXPECT_EQ(types::probed_info_from_value({nullptr, nullptr, nullptr, nullptr}).error().message,
              "invalid length 4, expected fewer elements in array");
    EXPECT_EQ(types::probed_info_from_value(nullptr).error().message, "invalid type: null, expected struct ProbedInfo");
}

TEST(InterfaceRequestsJson, BatchItemNeedsAUrl)
{
    auto const item =
        types::batch_download_request_from_value({{"url", "https://a"}, {"probed_info", {{"size", 5}}}, {"x", 1}});
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->probed_info->size, 5U);
    EXPECT_FALSE(
        types::batch_download_request_from_value({{"url", "https://a"}, {"probed_info", nullptr}})->probed_info);
    EXPECT_EQ(types::batch_download_request_from_value({{"probed_info", nullptr}}).error().message,
              "missing field `url`");
    EXPECT_EQ(types::batch_download_request_from_value({"https://a"}).error().message,
              "invalid length 1, expected struct BatchDownloadRequest with 2 elements");
}

struct UpdatesCase
{
    json value;
    DownloadUpdates expected;
};

TEST(InterfaceRequestsJson, UpdatesDistinguishAbsentNullAndValue)
{
    // Speed limit and category are nested optionals: an empty outer one means the key was absent,
    // a filled outer one with an empty inner one means null. Destination and queue have one level,
    // so null reads like a missing key.
    auto const cases = std::vector<UpdatesCase>{
        {json::object(), DownloadUpdates{}},
        {{{"speed_limit", 0}}, DownloadUpdates{std::optional<std::uint64_t>{0}, {}, {}, {}}},
        {{{"speed_limit", nullptr}}, DownloadUpdates{std::optional<std::uint64_t>{}, {}, {}, {}}},
        {{{"category_id", nullptr}}, DownloadUpdates{{}, std::optional<std::string>{}, {}, {}}},
        {{{"category_id", "work"}}, DownloadUpdates{{}, std::optional<std::string>{"work"}, {}, {}}},
        {{{"destination", nullptr}}, DownloadUpdates{}},
        {{{"destination", "/data"}}, DownloadUpdates{{}, {}, std::filesystem::path{"/data"}, {}}},
        {{nullptr, nullptr, nullptr},
         DownloadUpdates{std::optional<std::uint64_t>{}, std::optional<std::string>{}, {}, {}}},
        {{{"queue_id", "0f8fad5b-d9cb-469f-a165-70867728950e"}},
         DownloadUpdates{{}, {}, {}, types::parse_uuid("0f8fad5b-d9cb-469f-a165-70867728950e").value()}},
        {{{"queue_id", nullptr}}, DownloadUpdates{}},
    };
    for (auto const& [value, expected] : cases) {
        auto const read = types::download_updates_from_value(value);
        ASSERT_TRUE(read.has_value()) << value.dump() << ": " << read.error().message;
        EXPECT_EQ(*read, expected) << value.dump();
    }
}

TEST(InterfaceRequestsJson, UpdatesRefusals)
{
    // The array form keeps three elements: there is no place in it for a queue.
    EXPECT_EQ(types::download_updates_from_value({nullptr, nullptr, nullptr, "0f8fad5b-d9cb-469f-a165-70867728950e"})
                  .error()
                  .message,
              "invalid length 4, expected fewer elements in array");
    EXPECT_EQ(types::download_updates_from_value({nullptr}).error().message,
              "invalid length 1, expected struct DownloadUpdates with 3 elements");
    EXPECT_EQ(types::download_updates_from_value({{"speed_limit", "fast"}}).error().message,
              R"(invalid type: string "fast", expected u64)");
    // D, e, f and a are hexadecimal digits, so the first bad character is the fifth, counted from
    // 1.
    EXPECT_EQ(types::download_updates_from_value({{"queue_id", "Default"}}).error().message,
              "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
              "[0-9a-fA-F-], found `u` at 5");
    EXPECT_EQ(types::download_updates_from_value("x").error().message,
              R"(invalid type: string "x", expected struct DownloadUpdates)");
}

TEST(InterfaceRequestsJson, ParsedArgumentsKeepTheLastOfARepeatedKey)
{
    // The parser has already dropped the 5 when the reader runs, so only the null arrives.
    auto const read = types::download_updates_from_value(json::parse(R"({"speed_limit":5,"speed_limit":null})"));
    ASSERT_TRUE(read.has_value());
    // in_place fills the outer optional and leaves the inner one empty, which stands for an
    // explicit null.
    EXPECT_EQ(read->speed_limit, std::optional<std::optional<std::uint64_t>>{std::in_place});
}

} // namespace
} // namespace corvantile::test
