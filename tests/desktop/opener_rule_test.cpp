/*
 * Checks which links the program hands to the system and what it answers or logs for the others.
 * opener_allows gives the bare verdict, check_opener_target the same verdict with a text for the
 * caller, and open_followed_link applies the rule to a link and calls the opener it was given or
 * writes a warning. The tests run tables of links through them, with lengths chosen around
 * MaxOpenerTargetBytes.
 */
#include "apps/desktop/program/operations/opener_rule.hpp"

#include "core/log/excerpt.hpp"
#include "core/log/install.hpp"
#include "tests/support/log_capture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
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
    // Both functions are asked about each link, so they cannot drift apart.
    for (auto const& [target, allowed] : cases) {
        EXPECT_EQ(desktop::host::opener_allows(target), allowed) << target;
        EXPECT_EQ(desktop::host::check_opener_target(target).has_value(), allowed) << target;
    }
    // A link within the limit is quoted whole in the answer.
    EXPECT_EQ(desktop::host::check_opener_target("file:///etc/passwd").error().text,
              "Opening file:///etc/passwd is not allowed: only http(s) addresses, mailto: and tel: links are opened "
              "with the system");
}

// A link of 50,000 characters once took the program down: the check recursed once per character.
TEST(OpenerRule, LinksOverTheLimitAreRefusedWithoutEchoingThem)
{
    // The first length is the smallest one refused. The links would pass the rule if they were
    // shorter, so only their length can be the reason.
    for (auto const length : {desktop::host::MaxOpenerTargetBytes + 1, std::size_t{50'000}, std::size_t{1} << 20}) {
        auto const target = "https://example.com/" + std::string(length - 20, 'a');
        EXPECT_FALSE(desktop::host::opener_allows(target)) << length;
        EXPECT_EQ(desktop::host::check_opener_target(target).error().text,
                  fmt::format("Opening a link of {} bytes is not allowed: links longer than 32768 bytes are not "
                              "opened with the system",
                              length));
    }
}

// One link and what must come of it. A refused link leaves opened empty, as the opener is not
// called; one that the system fails to open is in opened and has a logged line too.
struct FollowedCase
{
    std::string name;
    std::string target;
    std::optional<std::string> failure; // what opening answers
    std::vector<std::string> opened;
    std::vector<std::string> logged; // without time stamps
};

// A link the user follows out of the page is opened when the rule allows it. A refusal or a failure is logged
// with an excerpt of the link and its length: the page may hand over a link of any length.
TEST(OpenerRule, FollowedLinksAreOpenedOrLoggedWithAnExcerpt)
{
    // "javascript:" has 11 bytes, so this link is exactly at the limit and is refused for its
    // scheme, not its length.
    auto const at_limit = "javascript:" + std::string(desktop::host::MaxOpenerTargetBytes - 11, 'a');
    auto const allowed_long = "https://example.com/" + std::string(desktop::host::MaxOpenerTargetBytes - 20, 'b');
    auto const too_long = "https://example.com/" + std::string(50'000 - 20, 'c');
    // The excerpt is the first MaxExcerptBytes bytes and an ellipsis in UTF-8. Cutting at a byte
    // is fine here because the links are plain ASCII.
    auto const start_of = [](std::string const& text) { return text.substr(0, log::MaxExcerptBytes) + "\xE2\x80\xA6"; };
    auto constexpr Warn = " WARN corvantile_downloader_lib::host: ";
    // The length in a line is that of the whole link, not of the excerpt: 18 bytes for the short
    // file link, which is logged in full, and 50000 for the one cut off.
    auto const cases = std::vector<FollowedCase>{
        {"allowed", "https://example.com/page", std::nullopt, {"https://example.com/page"}, {}},
        {"refused",
         "file:///etc/passwd",
         std::nullopt,
         {},
         {std::string{Warn} + "Did not open file:///etc/passwd (18 bytes): only http(s) addresses, mailto: and tel: "
                              "links are opened with the system\n"}},
        {"refused at the length limit",
         at_limit,
         std::nullopt,
         {},
         {fmt::format("{}Did not open {} (32768 bytes): only http(s) addresses, mailto: and tel: links are opened "
                      "with the system\n",
                      Warn, start_of(at_limit))}},
        {"refused over the length limit",
         too_long,
         std::nullopt,
         {},
         {fmt::format("{}Did not open {} (50000 bytes): links longer than 32768 bytes are not opened with the "
                      "system\n",
                      Warn, start_of(too_long))}},
        {"allowed, and the system fails to open it",
         allowed_long,
         "no application handles it",
         {allowed_long},
         {fmt::format("{}Failed to open {} (32768 bytes): no application handles it\n", Warn, start_of(allowed_long))}},
    };
    for (auto const& [name, target, failure, opened, logged] : cases) {
        // Each case gets its own capture, so its lines are not mixed with those of the case
        // before. An allowed link that opens must leave no line at level info or above.
        auto capture = LogCapture{"info"};
        auto const scope = log::ScopedDefault{capture.pipeline()};
        auto handed = std::vector<std::string>{};
        // Takes the place of the system's opener: it notes each link it is handed, then answers
        // with the case's failure or with success. Noting comes first, so that a failed attempt
        // counts as handed over.
        desktop::host::open_followed_link(target, [&](std::string link) -> desktop::CommandResult<void> {
            handed.push_back(std::move(link));
            if (failure) {
                return desktop::CommandError{*failure};
            }
            return {};
        });
        // Compares the whole list, so a link opened twice or altered on the way fails as well.
        EXPECT_EQ(handed, opened) << name;
        EXPECT_EQ(capture.lines_without_time(), logged) << name;
    }
}

} // namespace
} // namespace corvantile::test
