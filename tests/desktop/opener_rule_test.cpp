#include "apps/desktop/host/operations/opener_rule.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corvantile::test {
namespace {

TEST(OpenerRule, OnlyWebMailAndTelephoneLinksAreOpened)
{
    auto const cases = std::vector<std::pair<std::string, bool>>{
        {"https://example.com/page", true},
        {"http://example.com", true},
        {"mailto:someone@example.com", true},
        {"tel:5551234", true},
        {"https://a", false}, // a word character, then at least one more character
        {"https://ab", true},
        {"https:///etc/passwd", false},
        {"HTTPS://example.com", false},
        {"file:///etc/passwd", false},
        {"/home/user/file.txt", false},
        {"ftp://example.com/file", false},
        {"javascript:alert(1)", false},
        {"mailto:", false},
        {" https://example.com", false},
        {"", false},
        {"mailto:a\nb", false},
        {"https://a\rb", false},
        {"https://exa mple.com/", false}, // no http(s) URL
        {"https://example.com:99999/", false},
        {"https://example.com/" + std::string(desktop::host::MaxOpenerTargetBytes - 20, 'a'), true},
    };
    for (auto const& [target, allowed] : cases) {
        EXPECT_EQ(desktop::host::opener_allows(target), allowed) << target;
        EXPECT_EQ(desktop::host::check_opener_target(target).has_value(), allowed) << target;
    }
    EXPECT_EQ(desktop::host::check_opener_target("file:///etc/passwd").error().text,
              "Opening file:///etc/passwd is not allowed: only http(s) addresses, mailto: and tel: links are opened "
              "with the system");
}

// A link of 50,000 characters once took the program down: the check recursed once per character.
TEST(OpenerRule, LinksOverTheLimitAreRefusedWithoutEchoingThem)
{
    for (auto const length : {desktop::host::MaxOpenerTargetBytes + 1, std::size_t{50'000}, std::size_t{1} << 20}) {
        auto const target = "https://example.com/" + std::string(length - 20, 'a');
        EXPECT_FALSE(desktop::host::opener_allows(target)) << length;
        EXPECT_EQ(desktop::host::check_opener_target(target).error().text,
                  fmt::format("Opening a link of {} bytes is not allowed: links longer than 32768 bytes are not "
                              "opened with the system",
                              length));
    }
}

} // namespace
} // namespace corvantile::test
