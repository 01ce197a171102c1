// cv-bench download URL --dir D --segments N [--limit BYTES_PER_SEC]
//
// Downloads URL into the folder D with the download engine, as a download started by the user runs: a database
// in a fresh data folder (D/.cv-bench-data, removed afterwards), the shared HTTP client, part files in
// D/.corvantile-downloader-cache (so on D's file system), N segments, and a speed limit when given. Prints one
// JSON line on standard output:
//   {"bytes":..,"wall_seconds":..,"cpu_seconds":..,"merge_seconds":..,"peak_rss_mib":..,"sha256":".."}
// wall: from the start of the download task to its end; cpu: user + system time of the whole process and peak
// resident memory, both taken before the file is hashed; merge_seconds: the merge and sync of the parts into the
// file, part of wall. An error text goes to standard error with exit status 1; a usage error gives 2. Entry
// point for cv_bench.cpp's main:
//
//   namespace corvantile::bench {
//   int run_download(std::span<char* const> args, std::FILE* out, std::FILE* err); // args: what follows "download"
//   }

#include "core/engine/download_control.hpp"
#include "core/engine/download_task.hpp"
#include "core/engine/file_naming.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/http/default_client.hpp"
#include "core/log/filter.hpp"
#include "core/log/install.hpp"
#include "core/log/pipeline.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/migrations.hpp"
#include "core/storage/persistence.hpp"
#include "core/url/url.hpp"
#include "types/core_event.hpp"
#include "types/download.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fmt/core.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvantile::bench {

int run_download(std::span<char* const> args, std::FILE* out, std::FILE* err);

namespace {

namespace asio = boost::asio;

struct DownloadOptions
{
    std::string url;
    std::filesystem::path dir{};
    std::uint32_t segments = 8;
    std::optional<std::uint64_t> limit{};
};

template<class T>
std::optional<T> parse_number(std::string_view text)
{
    auto value = T{};
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<DownloadOptions> parse_download_options(std::span<char* const> args)
{
    if (args.empty()) {
        return std::nullopt;
    }
    auto options = DownloadOptions{.url = args[0]};
    for (auto i = std::size_t{1}; i + 1 < args.size(); i += 2) {
        auto const name = std::string_view{args[i]};
        auto const value = std::string_view{args[i + 1]};
        if (name == "--dir") {
            options.dir = value;
        } else if (name == "--segments") {
            auto const count = parse_number<std::uint32_t>(value);
            if (!count || *count == 0) {
                return std::nullopt;
            }
            options.segments = *count;
        } else if (name == "--limit") {
            options.limit = parse_number<std::uint64_t>(value);
            if (!options.limit) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (args.size() % 2 != 1 || options.dir.empty()) {
        return std::nullopt;
    }
    return options;
}

// Times the merge from the task's own log lines, so that the engine needs no hook for a benchmark.
class MergeClock
{
public:
    void on_line(std::string_view line)
    {
        auto const now = std::chrono::steady_clock::now().time_since_epoch().count();
        if (line.find("All segments complete, merging...") != std::string_view::npos) {
            started_.store(now);
        } else if (line.find("Merge complete: ") != std::string_view::npos) {
            ended_.store(now);
        }
    }

    [[nodiscard]] double seconds() const
    {
        auto const started = started_.load();
        auto const ended = ended_.load();
        if (started == 0 || ended < started) {
            return 0.0;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::duration{ended - started}).count();
    }

private:
    std::atomic<std::chrono::steady_clock::rep> started_{0};
    std::atomic<std::chrono::steady_clock::rep> ended_{0};
};

struct Usage
{
    double cpu_seconds;
    double peak_rss_mib;
};

Usage process_usage()
{
    auto usage = rusage{};
    getrusage(RUSAGE_SELF, &usage);
    auto const seconds = [](timeval const& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return Usage{seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

std::optional<std::string> sha256_of(std::filesystem::path const& path)
{
    auto file = std::ifstream{path, std::ios::binary};
    if (!file) {
        return std::nullopt;
    }
    auto const context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    auto buffer = std::vector<char>(1024 * 1024);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(file.gcount()));
    }
    auto digest = std::array<unsigned char, EVP_MAX_MD_SIZE>{};
    auto length = 0U;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    auto text = std::string{};
    for (auto i = 0U; i < length; ++i) {
        text += fmt::format("{:02x}", digest[i]);
    }
    return text;
}

int download(DownloadOptions const& options, std::FILE* out, std::FILE* err)
{
    auto merge_clock = std::make_shared<MergeClock>();
    log::install(std::make_unique<log::Pipeline>(log::parse_log_filter("corvantile_core::engine::download_task=info"),
                                                 false,
                                                 [merge_clock](std::string_view line) { merge_clock->on_line(line); }));

    auto const parsed = corvantile::url::Url::parse(options.url);
    if (!parsed) {
        fmt::print(err, "cv-bench: not an http(s) URL: {}\n", options.url);
        return 2;
    }
    auto folder_error = std::error_code{};
    std::filesystem::create_directories(options.dir, folder_error);
    auto const data_folder = options.dir / ".cv-bench-data";
    std::filesystem::remove_all(data_folder, folder_error);

    auto const threads = std::max(2U, std::thread::hardware_concurrency());
    auto blocking = runtime::BlockingPool{storage::blocking_threads_for({})};
    asio::io_context io{static_cast<int>(threads)};
    auto work = asio::make_work_guard(io);
    auto runners = std::vector<std::thread>{};
    for (auto i = 0U; i < threads; ++i) {
        runners.emplace_back([&io] { io.run(); });
    }
    auto const stop_runtime = [&] {
        work.reset();
        io.stop();
        for (auto& runner : runners) {
            runner.join();
        }
    };

    auto const outcome = [&]() -> types::Result<types::Download> {
        auto opened = asio::co_spawn(io, storage::Persistence::open(data_folder, blocking), asio::use_future);
        auto persistence = opened.get();
        if (!persistence) {
            return persistence.error();
        }
        auto migrated = asio::co_spawn(io, storage::run_migrations(*persistence), asio::use_future);
        if (auto done = migrated.get(); !done) {
            return done.error();
        }
        auto client = http::build_http_client(std::nullopt);
        if (!client) {
            return client.error();
        }
        auto download = types::new_download(options.url, options.dir, types::nil_uuid());
        download.filename = engine::filename_from_url(*parsed).value_or("download");
        download.status = types::DownloadStatus::Queued;
        auto saved = asio::co_spawn(io, storage::save_download(*persistence, download), asio::use_future);
        if (auto done = saved.get(); !done) {
            return done.error();
        }

        auto& clock = runtime::system_clock();
        auto events = runtime::Broadcast<types::CoreEvent>{types::CoreEventChannelCapacity};
        auto const scratch = options.dir / ".corvantile-downloader-cache";
        auto task = engine::DownloadTask{engine::DownloadTaskParts{
            .download = download,
            .scratch_dir = scratch,
            .scratch_candidates = {scratch},
            .credentials = std::nullopt,
            .client = *client,
            .rate_limiter = options.limit && *options.limit > 0 ? engine::RateLimiter::create(clock, *options.limit)
                                                                : engine::RateLimiter::unlimited(clock),
            .persistence = *persistence,
            .event_tx = events,
            .control = std::make_shared<engine::DownloadControl>(),
            .segment_count = options.segments,
            .max_retries = 3,
            .retry_delay_seconds = 1,
            .blocking = &blocking,
            .clock = &clock,
        }};
        auto running = asio::co_spawn(io, engine::DownloadTask::run(std::move(task)), asio::use_future);
        if (auto done = running.get(); !done) {
            return done.error();
        }
        auto loaded = asio::co_spawn(io, storage::get_download(*persistence, download.id), asio::use_future);
        auto final_record = loaded.get();
        if (!final_record || !*final_record) {
            return final_record ? types::CoreError{types::CoreError::NotFound{download.id}} : final_record.error();
        }
        return std::move(**final_record);
    };

    auto const start = std::chrono::steady_clock::now();
    auto result = outcome();
    auto const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto const usage = process_usage();
    stop_runtime();
    std::filesystem::remove_all(data_folder, folder_error);

    if (!result) {
        fmt::print(err, "cv-bench: download failed: {}\n", types::to_string(result.error()));
        return 1;
    }
    auto const target = options.dir / result->filename;
    auto const digest = sha256_of(target);
    auto bytes_error = std::error_code{};
    auto const bytes = std::filesystem::file_size(target, bytes_error);
    if (!digest || bytes_error) {
        fmt::print(err, "cv-bench: cannot read {}\n", target.string());
        return 1;
    }
    fmt::print(out,
               "{{\"bytes\":{},\"wall_seconds\":{:.3f},\"cpu_seconds\":{:.3f},\"merge_seconds\":{:.3f},"
               "\"peak_rss_mib\":{:.1f},\"sha256\":\"{}\"}}\n",
               bytes, wall, usage.cpu_seconds, merge_clock->seconds(), usage.peak_rss_mib, *digest);
    return 0;
}

} // namespace

int run_download(std::span<char* const> args, std::FILE* out, std::FILE* err)
{
    auto const options = parse_download_options(args);
    if (!options) {
        fmt::print(err, "usage: cv-bench download URL --dir D --segments N [--limit BYTES_PER_SEC]\n");
        return 2;
    }
    return download(*options, out, err);
}

} // namespace corvantile::bench
