#include "apps/desktop/host/operations/opener_rule.hpp"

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
    };
    for (auto const& [target, allowed] : cases) {
        EXPECT_EQ(desktop::host::opener_allows(target), allowed) << target;
        EXPECT_EQ(desktop::host::check_opener_target(target).has_value(), allowed) << target;
    }
    EXPECT_EQ(desktop::host::check_opener_target("file:///etc/passwd").error().text,
              "Opening file:///etc/passwd is not allowed: only http(s) addresses, mailto: and tel: links are opened "
              "with the system");
}

} // namespace
} // namespace corvantile::test
