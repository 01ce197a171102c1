/*
 * Checks a byte ring of fixed capacity through both ways of emptying it: copying bytes out, or
 * using them in place and then releasing them. One test streams a long pattern through a small
 * ring with each way and compares the result, and the other follows the exact sizes around a
 * single wrap.
 */
#include "core/http/detail/body_ring.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <numeric>
#include <span>
#include <vector>

namespace corvantile::test {
namespace {

using http::detail::BodyRing;

// Takes up to `want` bytes from the ring into `received`, the way one kind of reader does.
using Consumer = std::size_t (*)(BodyRing& ring, std::size_t want, std::vector<std::byte>& received);

std::size_t copy_out(BodyRing& ring, std::size_t want, std::vector<std::byte>& received)
{
    auto out = std::vector<std::byte>(want);
    auto const count = ring.read(std::span{out});
    // The ring may hold fewer than `want` bytes, so only the part of `out` that was filled is
    // kept.
    received.insert(received.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

std::size_t use_in_place(BodyRing& ring, std::size_t want, std::vector<std::byte>& received)
{
    // The front stops at the end of the storage, so this can take less than `want` even when more
    // is held after the wrap.
    auto const piece = ring.front().first(std::min(want, ring.front().size()));
    received.insert(received.end(), piece.begin(), piece.end());
    // The bytes are released only after they are copied, since a later write may reuse their room.
    ring.drop(piece.size());
    return piece.size();
}

// Writes and reads of sizes that do not divide the capacity, so that both ends wrap around at every offset.
TEST(BodyRingTest, KeepsBytesInOrderAcrossWrapArounds)
{
    for (auto const consume : {&copy_out, &use_in_place}) {
        SCOPED_TRACE(consume == &copy_out ? "read" : "front and drop");
        auto ring = BodyRing{1000};
        auto source = std::vector<std::byte>(200'000);
        for (auto i = std::size_t{0}; i < source.size(); ++i) {
            // 251 does not divide the capacity of 1000, so a byte read one lap off has another
            // value (1000 % 251 = 247) and the comparison catches it.
            source[i] = static_cast<std::byte>(i % 251);
        }
        auto received = std::vector<std::byte>{};
        auto written = std::size_t{0};
        auto step = std::size_t{0};
        while (received.size() < source.size()) {
            // The piece never exceeds the free room or what is left of the source. It may be 0
            // when the ring is full or the source is used up; the consumer still takes at least
            // one byte, so the loop moves on.
            auto const piece =
                std::min({std::size_t{1} + (step * 7) % 700, ring.free_space(), source.size() - written});
            ring.write(std::span{source}.subspan(written, piece));
            written += piece;
            EXPECT_LE(ring.size(), ring.capacity());
            consume(ring, std::size_t{1} + (step * 13) % 333, received);
            ++step;
        }
        EXPECT_TRUE(received == source);
        EXPECT_EQ(ring.size(), 0U);
        EXPECT_EQ(ring.free_space(), ring.capacity());
        EXPECT_TRUE(ring.front().empty());
    }
}

TEST(BodyRingTest, TheFrontEndsAtTheEndOfTheStorageAndBytesInUseKeepTheirRoom)
{
    auto ring = BodyRing{10};
    auto const bytes = std::vector<std::byte>(10, std::byte{7});
    // Eight bytes in and six out leave bytes 6 and 7 of the storage. The next five bring the held
    // count to 7: four up to the end of the storage and three after the wrap.
    ring.write(std::span{bytes}.first(8));
    ring.drop(6);
    ring.write(std::span{bytes}.first(5)); // bytes 8, 9, then 0, 1, 2 of the storage

    EXPECT_EQ(ring.front().size(), 4U) << "the held bytes up to the end of the storage, not those after the wrap";
    EXPECT_EQ(ring.free_space(), 3U) << "bytes lent by front() are still held";
    ring.drop(4);
    EXPECT_EQ(ring.front().size(), 3U);
    EXPECT_EQ(ring.free_space(), 7U);
}

} // namespace
} // namespace corvantile::test
