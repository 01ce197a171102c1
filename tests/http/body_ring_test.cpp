#include "core/http/detail/body_ring.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <numeric>
#include <span>
#include <vector>

namespace corvantile::test {
namespace {

using http::detail::BodyRing;

// Writes and reads of sizes that do not divide the capacity, so that both ends wrap around at every offset.
TEST(BodyRingTest, KeepsBytesInOrderAcrossWrapArounds)
{
    auto ring = BodyRing{1000};
    auto source = std::vector<std::byte>(200'000);
    for (auto i = std::size_t{0}; i < source.size(); ++i) {
        source[i] = static_cast<std::byte>(i % 251);
    }
    auto received = std::vector<std::byte>{};
    auto out = std::vector<std::byte>(333);
    auto written = std::size_t{0};
    auto step = std::size_t{0};
    while (received.size() < source.size()) {
        auto const piece = std::min({std::size_t{1} + (step * 7) % 700, ring.free_space(), source.size() - written});
        ring.write(std::span{source}.subspan(written, piece));
        written += piece;
        EXPECT_LE(ring.size(), ring.capacity());
        auto const want = std::size_t{1} + (step * 13) % out.size();
        auto const count = ring.read(std::span{out}.first(want));
        received.insert(received.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
        ++step;
    }
    EXPECT_TRUE(received == source);
    EXPECT_EQ(ring.size(), 0U);
    EXPECT_EQ(ring.free_space(), ring.capacity());
}

} // namespace
} // namespace corvantile::test
