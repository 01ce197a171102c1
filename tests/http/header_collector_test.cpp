#include "core/http/detail/header_collector.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace corvantile::test {
namespace {

using http::HeaderList;
using http::detail::HeaderCollector;
using Line = HeaderCollector::Line;

// Feeds the lines as libcurl's header callback would and returns the fields once the block ended.
HeaderList collect(HeaderCollector& collector, std::vector<std::string_view> const& lines)
{
    for (auto const line : lines) {
        if (collector.add(line) == Line::End) {
            return collector.take_fields();
        }
    }
    ADD_FAILURE() << "the block did not end";
    return {};
}

TEST(HeaderCollectorTest, KeepsNamesAndOrderTrimsValuesAndJoinsFoldedLines)
{
    auto collector = HeaderCollector{};
    auto const fields =
        collect(collector, {"HTTP/1.1 200 OK\r\n", "Content-Type:  text/plain \r\n", "X-Multi: a\r\n", "x-multi: b\r\n",
                            "X-Folded: first\r\n", "\t second\r\n", "Empty:\r\n", "no colon here\r\n", "\r\n"});

    EXPECT_EQ(fields, (HeaderList{{"Content-Type", "text/plain"},
                                  {"X-Multi", "a"},
                                  {"x-multi", "b"},
                                  {"X-Folded", "first second"},
                                  {"Empty", ""}}));
}

TEST(HeaderCollectorTest, AStatusLineStartsAFreshBlock)
{
    // An interim answer, or the next hop of a redirect, must not leak its fields into the final head.
    auto collector = HeaderCollector{};
    EXPECT_EQ(collector.add("HTTP/1.1 302 Found\r\n"), Line::StatusLine);
    EXPECT_EQ(collector.add("Location: /next\r\n"), Line::Field);
    EXPECT_EQ(collector.add("Location: /ignored\r\n"), Line::Field);
    EXPECT_EQ(collector.location(), "/next");
    EXPECT_EQ(collector.add("\r\n"), Line::End);

    auto const fields = collect(collector, {"HTTP/2 200 \r\n", "X-Final: yes\r\n", "\n"});

    EXPECT_EQ(fields, (HeaderList{{"X-Final", "yes"}}));
    EXPECT_EQ(collector.location(), std::nullopt);
}

} // namespace
} // namespace corvantile::test
