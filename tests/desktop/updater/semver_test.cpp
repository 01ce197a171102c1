/*
 * Tables for parsing, ordering and equality of semantic versions. Parsing is checked for
 * acceptance over many texts and then field by field on one version that uses every part. Ordering
 * is checked on lists written from lowest to highest, and equality on pairs that differ only in
 * parts without precedence.
 */
#include "apps/desktop/program/updater/semver.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <vector>

namespace corvantile::test {
namespace {

using updater::Semver;

TEST(Semver, ParseTable)
{
    struct Case
    {
        char const* text;
        bool valid;
    };
    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value, and the number after it
    // must be refused instead of wrapping to zero. One lower-case v may lead. Leading zeros are
    // refused in the numbers and in numeric pre-release parts, though a lone 0 is valid.
    Case const cases[] = {
        {"1.2.3", true},
        {"v1.2.3", true},
        {"0.0.0", true},
        {"1.0.0-alpha.1", true},
        {"1.0.0-0.3.7", true},
        {"1.0.0-x-y-z.--", true},
        {"1.0.0+20130313144700", true},
        {"1.0.0-beta+exp.sha.5114f85", true},
        {"18446744073709551615.0.0", true},
        {"", false},
        {"v", false},
        {"vv1.2.3", false},
        {"V1.2.3", false},
        {"1.2", false},
        {"1.2.3.4", false},
        {"01.2.3", false},
        {"1.02.3", false},
        {"1.2.-3", false},
        {"1.2.3-", false},
        {"1.2.3-01", false},
        {"1.2.3-a..b", false},
        {"1.2.3-a_b", false},
        {"1.2.3+", false},
        {"1.2.3+a..b", false},
        {"1.2.3 ", false},
        {"18446744073709551616.0.0", false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Semver::parse(c.text).has_value(), c.valid) << c.text;
    }

    auto const parsed = Semver::parse("v1.20.300-rc.1+build.7");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->major, 1U);
    EXPECT_EQ(parsed->minor, 20U);
    EXPECT_EQ(parsed->patch, 300U);
    // The pre-release is split at its dots, but the build metadata stays one string.
    EXPECT_EQ(parsed->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(parsed->build, "build.7");
}

// Each list is in rising precedence, as semver 2.0.0 orders its own example; every pair is checked both ways.
TEST(Semver, PrecedenceTable)
{
    // Numeric parts compare as numbers, so 2 comes before 10, and they rank below parts with
    // letters. Those compare as ASCII text, which puts 10a before 9a and Z before a. When all
    // earlier parts are equal, the longer pre-release is higher, yet any pre-release is below its
    // release.
    std::vector<std::vector<char const*>> const chains = {
        {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
         "1.0.0-rc.1", "1.0.0"},
        {"0.9.9", "1.0.0", "1.0.1", "1.1.0", "1.10.0", "2.0.0", "10.0.0"},
        {"1.0.0-2", "1.0.0-10", "1.0.0-10a", "1.0.0-9a"},
        {"1.0.0-rc.1", "1.0.0-rc.1.0"},
        {"1.0.0-Z", "1.0.0-a"},
        {"0.0.0", "0.0.1-0", "0.0.1"},
    };
    for (auto const& chain : chains) {
        for (auto i = std::size_t{}; i < chain.size(); ++i) {
            for (auto j = std::size_t{}; j < chain.size(); ++j) {
                auto const a = Semver::parse(chain[i]);
                auto const b = Semver::parse(chain[j]);
                ASSERT_TRUE(a && b) << chain[i] << " " << chain[j];
                // Comparing the positions gives the expected answer directly: for i = 0 and j = 2
                // both sides are less, and where i equals j the version must equal itself.
                EXPECT_EQ(*a <=> *b, i <=> j) << chain[i] << " against " << chain[j];
            }
        }
    }
}

TEST(Semver, LeadingVAndBuildMetadataDoNotCount)
{
    struct Case
    {
        char const* a;
        char const* b;
    };
    Case const equal[] = {
        {"v1.2.3", "1.2.3"},
        {"1.2.3+a", "1.2.3+b"},
        {"1.2.3", "1.2.3+build.1"},
        {"v1.0.0-rc.1+x", "1.0.0-rc.1"},
    };
    for (auto const& c : equal) {
        EXPECT_EQ(*Semver::parse(c.a), *Semver::parse(c.b)) << c.a << " = " << c.b;
    }
}

} // namespace
} // namespace corvantile::test
