#include "platform/big_stack_thread.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <stdexcept>
#include <thread>

namespace corvantile::test {
namespace {

auto constexpr MiB = std::size_t{1024} * 1024;

std::size_t current_thread_stack_bytes()
{
    pthread_attr_t attributes{};
    EXPECT_EQ(::pthread_getattr_np(::pthread_self(), &attributes), 0);
    auto bytes = std::size_t{0};
    EXPECT_EQ(::pthread_attr_getstacksize(&attributes, &bytes), 0);
    ::pthread_attr_destroy(&attributes);
    return bytes;
}

TEST(BigStackThread, TheWorkRunsOnAThreadWithTheStackAskedForAndIsDoneOnReturn)
{
    // 64 MiB: more than any default stack, so only the asked size can explain it.
    auto const asked = 64 * MiB;
    auto worker = std::thread::id{};
    auto stack_bytes = std::size_t{0};
    platform::run_on_thread_with_stack(asked, [&] {
        worker = std::this_thread::get_id();
        stack_bytes = current_thread_stack_bytes();
    });
    EXPECT_NE(worker, std::thread::id{});
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_GE(stack_bytes, asked);
}

TEST(BigStackThread, AnExceptionFromTheWorkReachesTheCaller)
{
    EXPECT_THROW(platform::run_on_thread_with_stack(8 * MiB, [] { throw std::runtime_error{"bad configuration"}; }),
                 std::runtime_error);
}

TEST(BigStackThreadDeathTest, AThreadThatCannotBeCreatedEndsTheProcessWithItsReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exbibyte of stack: more than any address space can map (57-bit ones included), so creation fails.
    auto const impossible = MiB * MiB * MiB;
    EXPECT_DEATH(platform::run_on_thread_with_stack(impossible, [] {}),
                 "^unable to create thread with 1099511627776MiB stack\n$");
}

} // namespace
} // namespace corvantile::test
