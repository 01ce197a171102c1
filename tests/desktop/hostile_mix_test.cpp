#include "apps/desktop/program/bridge/page_delivery.hpp"
#include "apps/desktop/program/bridge/page_message.hpp"
#include "tests/desktop/core_commands_fixture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace corvantile::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's quarantine keeps freed memory resident on purpose, and its checks make no time meaningful.
auto constexpr MeasuresCosts = false;
#else
auto constexpr MeasuresCosts = true;
#endif
// Without measures, a tenth of the mix shows the answers alone, in a time the sanitizer allows.
auto constexpr Share = MeasuresCosts ? 1 : 10;

// This process's resident memory, in bytes.
std::uint64_t resident_bytes()
{
    auto statm = std::ifstream{"/proc/self/statm"};
    auto size = std::uint64_t{0};
    auto resident = std::uint64_t{0};
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The calling thread's CPU time. On a loaded machine the wall clock also counts the waits for a core.
std::chrono::nanoseconds thread_cpu_time()
{
    auto now = ::timespec{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

using HostileMix = CoreCommandsFixture;

// What local clients and a faulty page can send in a short while: batch dialogs of many links handed over while
// the page is busy, import documents of megabytes of brackets, malformed page messages of 10 MB. The program
// keeps none of it beyond its bounds, and the page's next call is answered at once.
TEST_F(HostileMix, KeepsMemoryBoundedAndAnswersThePageAtOnce)
{
    // What the whole mix may leave resident: the delivery queue's 16 MiB and the allocator's slack.
    auto constexpr Bound = std::uint64_t{64} << 20;
    auto delivery = desktop::host::PageDelivery{{}};
    delivery.page_ready();
    auto const before = resident_bytes();

    auto links = nlohmann::json::array();
    for (auto i = 0; i < 10'000; ++i) {
        links.push_back(fmt::format("https://files.example.com/archive/part-{:05}.bin", i));
    }
    auto const batch = links.dump();
    delivery.push_event({"show-batch-download-dialog", batch});
    ASSERT_TRUE(delivery.collect()); // the batch the page is busy with
    for (auto round = 0; round < 40 / Share; ++round) {
        delivery.push_event({"show-batch-download-dialog", batch});
        delivery.collect(); // a turn of the main loop
    }

    for (auto round = 0; round < 30 / Share; ++round) {
        auto const reply = call("import_data", {{"data", std::string(std::size_t{5} << 20, '[')}});
        ASSERT_EQ(reply.text, "Serialization error: arrays and objects nest deeper than 64");
    }

    auto const malformed = fmt::format(R"({{"id":"1","cmd":"x","args":{{"pad":"{}"}}}})", std::string(10 << 20, 'x'));
    for (auto round = 0; round < 20 / Share; ++round) {
        ASSERT_FALSE(desktop::host::read_page_message(malformed));
    }

    auto const after = resident_bytes();
    EXPECT_TRUE(!MeasuresCosts || after < before + Bound)
        << "resident before " << (before >> 20) << " MiB, after " << (after >> 20) << " MiB";

    // The page takes the batch it was handling and asks again; the answer to its new call is in the next one.
    // Only the program's side is timed, as its CPU time: the page's parsing of what it receives is not the
    // program's work.
    auto const asked = thread_cpu_time();
    auto const handled = delivery.take_batch();
    delivery.push_reply({99, desktop::host::success_reply("null"), delivery.document()});
    ASSERT_TRUE(delivery.collect());
    auto const answered = delivery.take_batch();
    EXPECT_TRUE(!MeasuresCosts || thread_cpu_time() - asked < std::chrono::seconds{1});
    EXPECT_EQ(nlohmann::json::parse(handled).size(), 1U);
    // The answer ends the batch, followed only by the notice of events dropped meanwhile, if any were, so that
    // the page fetches its lists again.
    auto const next = nlohmann::json::parse(answered);
    ASSERT_FALSE(next.empty());
    auto const notices = std::size_t{next.back().value("event", "") == "events-dropped" ? 1U : 0U};
    ASSERT_GT(next.size(), notices);
    EXPECT_EQ(next[next.size() - 1 - notices], nlohmann::json::parse(R"({"id":99,"ok":true,"value":null})"));
    EXPECT_LE(next.size(), 1 + notices + desktop::host::DeliveryQueue::DefaultEventBytes / batch.size());
}

} // namespace
} // namespace corvantile::test
