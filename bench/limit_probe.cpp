// cv-bench-limit URL BYTES_PER_SEC SECONDS: reads URL through a rate limiter of BYTES_PER_SEC for SECONDS and
// prints how many bytes the limiter let through ("bytes=N seconds=S"), the way a download's segment workers
// draw every chunk from their download's limiter.
#include "core/engine/rate_limiter.hpp"
#include "core/http/default_client.hpp"
#include "core/runtime/clock.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <fmt/core.h>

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

// The largest piece a segment worker reads at a time.
auto constexpr ChunkBytes = std::size_t{16 * 1024};

struct Outcome
{
    std::uint64_t bytes = 0;
    double seconds = 0;
    std::string error;
};

asio::awaitable<Outcome> read_limited(http::Client client, std::string url, std::uint64_t rate, double seconds)
{
    auto& clock = runtime::system_clock();
    auto const limiter = engine::RateLimiter::create(clock, rate);
    auto request = http::Request{.url = std::move(url)};
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return Outcome{.error = response.error().message};
    }
    std::vector<std::byte> buffer(ChunkBytes);
    auto const start = clock.now();
    auto const until =
        start + std::chrono::duration_cast<runtime::Clock::Duration>(std::chrono::duration<double>(seconds));
    Outcome outcome;
    while (clock.now() < until) {
        auto const count = co_await response->read(std::span{buffer});
        if (!count || *count == 0) {
            outcome.error = count ? "the file ended before the time was up" : count.error().message;
            break;
        }
        co_await limiter.acquire(*count);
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
    if (args.size() != 4 || !parse(args[2], rate) || rate == 0 || !parse(args[3], seconds) || seconds <= 0) {
        fmt::print(stderr, "usage: cv-bench-limit URL BYTES_PER_SEC SECONDS\n");
        return 2;
    }
    auto client = http::build_http_client(std::nullopt);
    if (!client) {
        fmt::print(stderr, "cv-bench-limit: {}\n", types::to_string(client.error()));
        return 1;
    }
    asio::io_context io;
    Outcome outcome;
    asio::co_spawn(io, read_limited(*client, args[1], rate, seconds),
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
    return 0;
}
