#include "core/log/excerpt.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvantile::test {
namespace {

// A page that posts megabytes must not grow the log (and the console it feeds) by as much.
TEST(LogExcerpt, ExcerptsAreBoundedAndCutBetweenCharacters)
{
    EXPECT_EQ(log::excerpt(R"({"id":1})"), R"({"id":1} (8 bytes))");
    EXPECT_EQ(log::excerpt(std::string(200, 'x')), std::string(200, 'x') + " (200 bytes)");
    auto const big = std::string(10 << 20, 'x');
    EXPECT_EQ(log::excerpt(big), std::string(200, 'x') + "\xE2\x80\xA6 (10485760 bytes)");
    auto accented = std::string{"x"};
    for (auto i = 0; i < 150; ++i) {
        accented += "\xC3\xA9"; // é, two bytes: the 200th byte is the first of one
    }
    EXPECT_EQ(log::excerpt(accented), accented.substr(0, 199) + "\xE2\x80\xA6 (301 bytes)");
}

} // namespace
} // namespace corvantile::test
