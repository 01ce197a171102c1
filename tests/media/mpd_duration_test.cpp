/*
 * Pins down how MPD duration texts become seconds and which texts count as numbers at all. The
 * duration table runs through one parameterised test, while infinities and NaN stand apart because
 * they need other comparisons. The strict integer and decimal parsers are called directly and
 * answer nullopt for a refused text, whereas the duration parser has no error result and gives 0
 * when nothing usable was found.
 */
#include "core/media/mpd_duration.hpp"
#include "core/media/strict_number.hpp"

#include "tests/media/case_names.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace corvantile::test {
namespace {

struct DurationCase
{
    std::string text;
    double seconds;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DurationCase; otherwise a failing case would be shown as raw bytes.
void PrintTo(DurationCase const& c, std::ostream* out)
{
    *out << shown(c.text);
}

class MpdDuration : public ::testing::TestWithParam<DurationCase>
{};

TEST_P(MpdDuration, AddsHoursMinutesAndSecondsAndKnowsNoLargerUnits)
{
    auto const& c = GetParam();
    EXPECT_DOUBLE_EQ(media::parse_mpd_duration(c.text), c.seconds) << c.text;
}

// Each unit letter consumes the text gathered since the previous one, even when that text is no
// number. In P0Y0M0DT0H3M30.25S the first M sees 0Y0 and the H sees 0DT0, which add nothing; then
// 3 at M adds 180 and 30.25 at S makes 210.25.
INSTANTIATE_TEST_SUITE_P(Texts,
                         MpdDuration,
                         ::testing::Values(DurationCase{"PT1H30M", 5400.0},
                                           DurationCase{"PT1.5S", 1.5},
                                           DurationCase{"PT90S", 90.0},
                                           DurationCase{"P1M", 60.0},   // an M before the time part: minutes
                                           DurationCase{"P1DT2H", 0.0}, // the buffer holds 1DT2 at the H
                                           DurationCase{"P0Y0M0DT0H3M30.25S", 210.25},
                                           DurationCase{"  PT2M\n", 120.0},
                                           DurationCase{"PTPTPPT10S", 0.0}, // "PT" twice, then "P"s: "T10" is left
                                           DurationCase{"PTPT10S", 10.0},
                                           DurationCase{"pt10s", 0.0}, // the lower-case prefix stays
                                           DurationCase{"PT10s", 10.0},
                                           DurationCase{"PT1h1m1s", 3661.0},
                                           DurationCase{"PT1e1S", 10.0},
                                           DurationCase{"PT-5S", -5.0},
                                           DurationCase{"PT+5S", 5.0},
                                           DurationCase{"PT.5S", 0.5},
                                           DurationCase{"PT5.S", 5.0},
                                           DurationCase{"PT1,5S", 0.0}, // no locale's decimal comma
                                           DurationCase{"PT10", 0.0},   // a number without unit is dropped
                                           DurationCase{"", 0.0},
                                           DurationCase{"PT0x10S", 0.0}));

TEST(MpdDurationWords, ReadsInfinityAndNotANumber)
{
    EXPECT_EQ(media::parse_mpd_duration("PTinfS"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(media::parse_mpd_duration("PTInfinityS"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(media::parse_mpd_duration("PT-INFS"), -std::numeric_limits<double>::infinity());
    // NaN compares unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(media::parse_mpd_duration("PTNaNS")));
    // Too large for a double, which ends near 1.8e308: the value becomes infinity instead of being
    // dropped.
    EXPECT_EQ(media::parse_mpd_duration("PT1e400S"), std::numeric_limits<double>::infinity());
}

TEST(StrictNumbers, AcceptDigitsAfterOnePlusOnly)
{
    EXPECT_EQ(media::parse_strict_u64("0"), 0U);
    EXPECT_EQ(media::parse_strict_u64("+42"), 42U);
    EXPECT_EQ(media::parse_strict_u64("0042"), 42U);
    // The largest value of 64 bits. One more, checked below, must be refused rather than wrap
    // round to 0; the 32-bit parser has the same edge at 4294967295.
    EXPECT_EQ(media::parse_strict_u64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(media::parse_strict_u32("4294967295"), UINT32_MAX);
    // The last entry is a digit outside ASCII, which must not count as one.
    for (auto const* bad : {"", "+", "++1", "-0", " 1", "1 ", "1.0", "1e3", "0x10", "١"}) {
        EXPECT_EQ(media::parse_strict_u64(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(media::parse_strict_u64("18446744073709551616"), std::nullopt);
    EXPECT_EQ(media::parse_strict_u32("4294967296"), std::nullopt);
}

TEST(StrictNumbers, DecimalsFollowOneGrammar)
{
    EXPECT_EQ(media::parse_decimal("1."), 1.0);
    EXPECT_EQ(media::parse_decimal(".5"), 0.5);
    EXPECT_EQ(media::parse_decimal("-2.5e-1"), -0.25);
    EXPECT_EQ(media::parse_decimal("+1E+2"), 100.0);
    // Too small for a double, and read as zero rather than refused.
    EXPECT_EQ(media::parse_decimal("1e-400"), 0.0);
    // The whole text has to fit the grammar. A parser that stops at the longest valid prefix would
    // take 1 from "1e" or "1..2" and infinity from "infinit".
    for (auto const* bad : {"", ".", "+", "e5", "1e", "1e+", " 1", "1 ", "0x1p3", "nan(1)", "infinit", "1..2"}) {
        EXPECT_EQ(media::parse_decimal(bad), std::nullopt) << bad;
    }
}

} // namespace
} // namespace corvantile::test
