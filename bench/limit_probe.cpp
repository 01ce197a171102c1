// cv-bench-limit URL BYTES_PER_SEC SECONDS [WINDOW_SECONDS]: reads URL through a rate limiter of BYTES_PER_SEC for
// SECONDS and prints how many bytes the limiter let through ("bytes=N seconds=S"), the way a download's segment
// workers draw every chunk from their download's limiter. With WINDOW_SECONDS it also prints the speed of each
// whole window ("window_speeds=a,b,..." in bytes per second), counted from the end of the first second, when the
// full bucket a limiter starts with has been spent.
#include "core/engine/rate_limiter.hpp"
#include "core/http/default_client.hpp"
#include "core/runtime/clock.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <fmt/core.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = corvantile::http;
namespace types = corvantile::types;
namespace engine = corvantile::engine;
namespace runtime = corvantile::runtime;

// The largest piece a segment worker takes at a time; a limited one takes no more than the limiter's steady grant.
auto constexpr ChunkBytes = std::size_t{512 * 1024};
auto constexpr WindowsStartAfter = std::chrono::seconds(1);

struct Outcome
{
    std::uint64_t bytes = 0;
    double seconds = 0;
    std::vector<double> window_speeds;
    std::string error;
};

asio::awaitable<Outcome>
read_limited(http::Client client, std::string url, std::uint64_t rate, double seconds, double window_seconds)
{
    auto& clock = runtime::system_clock();
    auto const limiter = engine::RateLimiter::create(clock, rate);
    auto request = http::Request{.url = std::move(url)};
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return Outcome{.window_speeds = {}, .error = response.error().message};
    }
    std::vector<std::byte> buffer(ChunkBytes);
    auto const start = clock.now();
    auto const until =
        start + std::chrono::duration_cast<runtime::Clock::Duration>(std::chrono::duration<double>(seconds));
    auto const window =
        std::chrono::duration_cast<runtime::Clock::Duration>(std::chrono::duration<double>(window_seconds));
    auto window_end = start + WindowsStartAfter;
    auto window_start_bytes = std::uint64_t{0};
    auto windows_started = false;
    Outcome outcome;
    while (clock.now() < until) {
        auto const most = std::min<std::uint64_t>(ChunkBytes, limiter.steady_grant_bytes());
        auto const count = co_await response->read(std::span{buffer}.first(static_cast<std::size_t>(most)));
        if (!count || *count == 0) {
            outcome.error = count ? "the file ended before the time was up" : count.error().message;
            break;
        }
        co_await limiter.acquire(*count);
        auto const now = clock.now();
        if (window_seconds > 0 && now >= window_end) {
            if (windows_started) {
                outcome.window_speeds.push_back(static_cast<double>(outcome.bytes - window_start_bytes) /
                                                window_seconds);
            }
            windows_started = true;
            window_start_bytes = outcome.bytes;
            window_end += window;
        }
        outcome.bytes += *count;
    }
    outcome.seconds = std::chrono::duration<double>(clock.now() - start).count();
    co_return outcome;
}

template<class T>
bool parse(std::string_view text, T& value)
{
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv)
{
    auto const args = std::span{argv, static_cast<std::size_t>(argc)};
    std::uint64_t rate = 0;
    double seconds = 0;
    double window_seconds = 0;
    auto const usable =
        (args.size() == 4 || (args.size() == 5 && parse(args[4], window_seconds) && window_seconds > 0)) &&
        parse(args[2], rate) && rate != 0 && parse(args[3], seconds) && seconds > 0;
    if (!usable) {
        fmt::print(stderr, "usage: cv-bench-limit URL BYTES_PER_SEC SECONDS [WINDOW_SECONDS]\n");
        return 2;
    }
    auto client = http::build_http_client(std::nullopt);
    if (!client) {
        fmt::print(stderr, "cv-bench-limit: {}\n", types::to_string(client.error()));
        return 1;
    }
    asio::io_context io;
    Outcome outcome;
    asio::co_spawn(io, read_limited(*client, args[1], rate, seconds, window_seconds),
                   [&outcome](std::exception_ptr error, Outcome result) {
                       if (error) {
                           std::rethrow_exception(error);
                       }
                       outcome = std::move(result);
                   });
    io.run();
    if (!outcome.error.empty()) {
        fmt::print(stderr, "cv-bench-limit: {} after {} bytes\n", outcome.error, outcome.bytes);
        return 1;
    }
    fmt::print("bytes={} seconds={:.3f}\n", outcome.bytes, outcome.seconds);
    if (window_seconds > 0) {
        fmt::print("window_speeds={:.0f}\n", fmt::join(outcome.window_speeds, ","));
    }
    return 0;
}
