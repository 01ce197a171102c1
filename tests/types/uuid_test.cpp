#include "types/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace corvantile::test {
namespace {

using types::parse_uuid;

auto constexpr Canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, ReadsTheFourTextFormsInEitherCase)
{
    for (auto const* text : {"67e5504410b1426f9247bb680e5fe0c8", "67e55044-10b1-426f-9247-bb680e5fe0c8",
                             "{67e55044-10b1-426f-9247-bb680e5fe0c8}", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
                             "67E5504410B1426F9247BB680E5FE0C8", "{67E55044-10b1-426F-9247-BB680E5FE0C8}"}) {
        auto const id = parse_uuid(text);
        ASSERT_TRUE(id.has_value()) << text << ": " << id.error().message;
        EXPECT_EQ(types::uuid_to_string(*id), Canonical) << text;
    }
}

struct RejectCase
{
    char const* text;
    char const* message;
};

TEST(Uuid, ExplainsWhyATextIsNoIdentifier)
{
    auto const cases = std::vector<RejectCase>{
        {"", "invalid length: expected length 32 for simple format, found 0"},
        {"abc", "invalid length: expected length 32 for simple format, found 3"},
        {"67e5504410b1426f9247bb680e5fe0c88", "invalid length: expected length 32 for simple format, found 33"},
        {"!", "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `!` at 1"},
        {"Default",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `u` at 5"},
        {"F9168C5E-CEB2-4faa-BGBF-329BF39FA1E4",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `G` at 21"},
        {"{F9168C5E-CEB2-4faa9B6BFF329BF39FA1E41",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `{` at 1"},
        {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0cX",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `X` at 45"},
        {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `U` at 1"},
        {"67e55044-10b1-426f-9247-bb680e5fé0c8",
         "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `é` at 33"},
        {"F9168C5E-CEB2F4faaFB6BFF329BF39FA1E4", "invalid group count: expected 5, found 2"},
        {"{00000000000000000000000000000000}", "invalid group count: expected 5, found 1"},
        {"F9168C5E-CEB-24fa-eB6BFF32-BF39FA1E4", "invalid group length in group 1: expected 4, found 3"},
        {"F9168C5E-CEB2-4faa-BBF-329BF39FA1E4", "invalid group length in group 3: expected 4, found 3"},
        {"01020304-1112-2122-3132-41424344", "invalid group length in group 4: expected 12, found 8"},
        {"{01020304-1112-2122-3132-4142434445466}", "invalid group length in group 4: expected 12, found 13"},
        {"\xFF", "non-UTF8 input"},
    };
    for (auto const& [text, message] : cases) {
        auto const id = parse_uuid(text);
        ASSERT_FALSE(id.has_value()) << text;
        EXPECT_EQ(id.error().message, message) << text;
    }
}

TEST(Uuid, NewIdentifiersAreRandomVersionFourAndWrittenInLowerCase)
{
    auto seen = std::set<std::string>{};
    for (auto i = 0; i < 64; ++i) {
        auto const id = types::new_uuid_v4();
        EXPECT_EQ(id.version(), boost::uuids::uuid::version_random_number_based);
        EXPECT_EQ(id.variant(), boost::uuids::uuid::variant_rfc_4122);
        auto const text = types::uuid_to_string(id);
        EXPECT_EQ(text.size(), 36U);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64U);
    EXPECT_EQ(types::uuid_to_string(types::nil_uuid()), "00000000-0000-0000-0000-000000000000");
}

} // namespace
} // namespace corvantile::test
