// cv-bench: drives parts of the core from the command line for benchmarks.
//
//   cv-bench fetch URL    fetches URL with the shared HTTP client, throws the body away and prints
//                         "bytes=<body bytes> seconds=<wall time>" (exit status 1 on failure)
//   cv-bench download URL --dir D [--data DATA_DIR] [--segments N] [--limit BYTES_PER_SEC]
//                         starts the core on DATA_DIR, downloads URL through it and prints one JSON line of
//                         figures (cv_bench_download.cpp)
//   cv-bench resume --data DATA_DIR
//                         starts the core on DATA_DIR, resumes every paused download and waits for them
//                         (cv_bench_download.cpp)
//   cv-bench media URL --data DATA_DIR --dir D [--variant N]
//                         starts the core on DATA_DIR, streams URL (HLS or DASH) through it into D and prints the
//                         same JSON line as download (cv_bench_media.cpp)
//   cv-bench variants URL lists the quality variants of an HLS or DASH link as JSON (cv_bench_variants.cpp)
//   cv-bench probe URL    probes a link as adding a download does and prints the result as JSON
//                         (cv_bench_probe.cpp)
//   cv-bench invoke --data DATA_DIR COMMAND [ARGS_JSON]
//                         starts the core on DATA_DIR, runs one command through the shell's dispatcher and
//                         prints its answer (cv_bench_invoke.cpp)
//   cv-bench serve --data DATA_DIR [--port PORT]
//                         starts the core on DATA_DIR and the browser integration server, without a window,
//                         until SIGINT or SIGTERM (cv_bench_serve.cpp)

#include "core/http/default_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <fmt/core.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace corvantile::bench {
// Each takes the arguments that follow its command's name.
int run_download(std::span<char* const> args, std::FILE* out, std::FILE* err);
int run_resume(std::span<char* const> args, std::FILE* out, std::FILE* err);
int run_media(std::span<char* const> args, std::FILE* out, std::FILE* err);
int run_variants(std::span<char* const> args, std::FILE* out, std::FILE* err);
int run_probe(std::span<char* const> args, std::FILE* out, std::FILE* err);
int run_invoke(std::span<char* const> args, std::FILE* out, std::FILE* err);
int run_serve(std::span<char* const> args, std::FILE* out, std::FILE* err);
} // namespace corvantile::bench

namespace {

namespace asio = boost::asio;
namespace http = corvantile::http;
namespace types = corvantile::types;

struct FetchOutcome
{
    std::uint64_t bytes = 0;
    std::string error;
};

asio::awaitable<FetchOutcome> fetch(http::Client client, std::string url)
{
    auto request = http::Request{.url = std::move(url)};
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return FetchOutcome{.error = response.error().message};
    }
    if (response->status() >= 400) {
        co_return FetchOutcome{.error = fmt::format("HTTP status {}", response->status())};
    }
    // The body is taken where it lies in the client's buffer, as a segment worker takes it.
    FetchOutcome outcome;
    for (;;) {
        auto const lent = co_await response->peek();
        if (!lent) {
            outcome.error = lent.error().message;
            break;
        }
        if (lent->empty()) {
            break;
        }
        outcome.bytes += lent->size();
        response->consume(lent->size());
    }
    co_return outcome;
}

int run_fetch(std::string url)
{
    auto client = http::build_http_client(std::nullopt);
    if (!client) {
        fmt::print(stderr, "cv-bench: {}\n", types::to_string(client.error()));
        return 1;
    }
    asio::io_context io;
    auto const start = std::chrono::steady_clock::now();
    FetchOutcome outcome;
    asio::co_spawn(io, fetch(*client, std::move(url)), [&outcome](std::exception_ptr error, FetchOutcome result) {
        if (error) {
            std::rethrow_exception(error);
        }
        outcome = std::move(result);
    });
    io.run();
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!outcome.error.empty()) {
        fmt::print(stderr, "cv-bench: fetch failed after {} bytes: {}\n", outcome.bytes, outcome.error);
        return 1;
    }
    fmt::print("bytes={} seconds={:.3f}\n", outcome.bytes, seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    auto const args = std::span{argv, static_cast<std::size_t>(argc)};
    if (args.size() == 3 && std::string_view{args[1]} == "fetch") {
        try {
            return run_fetch(args[2]);
        } catch (std::exception const& e) {
            fmt::print(stderr, "cv-bench: {}\n", e.what());
            return 1;
        }
    }
    struct Command
    {
        std::string_view name;
        int (*run)(std::span<char* const>, std::FILE*, std::FILE*);
    };
    static auto constexpr Commands = std::array{
        Command{"download", corvantile::bench::run_download}, Command{"resume", corvantile::bench::run_resume},
        Command{"media", corvantile::bench::run_media},       Command{"variants", corvantile::bench::run_variants},
        Command{"probe", corvantile::bench::run_probe},       Command{"invoke", corvantile::bench::run_invoke},
        Command{"serve", corvantile::bench::run_serve},
    };
    for (auto const& command : Commands) {
        if (args.size() >= 2 && std::string_view{args[1]} == command.name) {
            try {
                return command.run(args.subspan(2), stdout, stderr);
            } catch (std::exception const& e) {
                fmt::print(stderr, "cv-bench: {}\n", e.what());
                return 1;
            }
        }
    }
    fmt::print(stderr, "usage: cv-bench fetch URL\n"
                       "       cv-bench download URL --dir D [--data DATA_DIR] [--segments N] "
                       "[--limit BYTES_PER_SEC]\n"
                       "       cv-bench resume --data DATA_DIR\n"
                       "       cv-bench variants URL\n"
                       "       cv-bench probe URL\n"
                       "       cv-bench invoke --data DATA_DIR COMMAND [ARGS_JSON]\n"
                       "       cv-bench serve --data DATA_DIR [--port PORT]\n");
    return 2;
}
