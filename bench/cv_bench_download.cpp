// cv-bench download URL --dir D [--data DATA_DIR] [--segments N] [--limit BYTES_PER_SEC]
// cv-bench resume --data DATA_DIR
//
// download: starts the core on DATA_DIR (default: a fresh D/.cv-bench-data, removed afterwards), sets
// `default_segments` to N (8 unless given), stores a download of URL into D with its own speed limit when
// --limit is given, resumes it as the user's resume does and waits for its task to end. Part files go where the
// core chooses (the data folder's "temp" unless its volume is short of room). Prints one JSON line on standard
// output:
//   {"bytes":..,"wall_seconds":..,"cpu_seconds":..,"merge_seconds":..,"peak_rss_mib":..,"sha256":".."}
// wall: from the resume to the end of the download's task; cpu: user + system time of the whole process and
// peak resident memory, both taken before the file is hashed; merge_seconds: the merge and sync of the parts
// into the file, part of wall.
//
// resume: starts the core on DATA_DIR (which turns downloads left "downloading" by a killed process into
// "paused"), resumes every paused download and waits for their tasks to end. Prints one JSON line per download:
//   {"id":"..","status":"completed","bytes":..,"sha256":".."}
// and exits with 1 unless every one completed.
//
// An error text goes to standard error with exit status 1; a usage error gives 2. Entry points for cv_bench.cpp:
//
//   namespace corvantile::bench {
//   int run_download(std::span<char* const> args, std::FILE* out, std::FILE* err); // args: what follows "download"
//   int run_resume(std::span<char* const> args, std::FILE* out, std::FILE* err);   // args: what follows "resume"
//   }

#include "bench/bench_runtime.hpp"
#include "core/core.hpp"
#include "core/engine/file_naming.hpp"
#include "core/log/filter.hpp"
#include "core/log/install.hpp"
#include "core/log/pipeline.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/secret_store.hpp"
#include "core/url/url.hpp"
#include "types/download.hpp"

#include <boost/asio/co_spawn.hpp>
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
int run_resume(std::span<char* const> args, std::FILE* out, std::FILE* err);

namespace {

namespace asio = boost::asio;

struct DownloadOptions
{
    std::string url;
    std::filesystem::path dir{};
    std::filesystem::path data{}; // empty: a fresh folder in `dir`, removed afterwards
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
        } else if (name == "--data") {
            options.data = value;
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

// The program's runtime and one core on a data folder, for the length of one command.
class BenchCore
{
public:
    BenchCore() = default;
    BenchCore(BenchCore const&) = delete;
    BenchCore& operator=(BenchCore const&) = delete;
    BenchCore(BenchCore&&) = delete;
    BenchCore& operator=(BenchCore&&) = delete;
    ~BenchCore() { stop(); }

    types::Result<void> start(std::filesystem::path const& data_dir)
    {
        auto started = run(core::core_init(data_dir, runtime_->core_context()));
        if (!started) {
            return started.error();
        }
        core_ = std::move(*started);
        return {};
    }

    template<class T>
    T run(asio::awaitable<T> task)
    {
        return asio::co_spawn(runtime_->executor(), std::move(task), asio::use_future).get();
    }

    [[nodiscard]] core::Core& core() { return *core_; }

    // Starts the download as the user's resume does and waits until its task has ended; gives its final record.
    types::Result<types::Download> resume_and_wait(types::Uuid const& id)
    {
        if (auto resumed = run(core_->resume_download(id)); !resumed) {
            return resumed.error();
        }
        run(core_->manager->wait_for_run_end(id));
        return stored(id);
    }

    types::Result<types::Download> stored(types::Uuid const& id)
    {
        auto loaded = run(storage::get_download(core_->manager->persistence(), id));
        if (!loaded) {
            return loaded.error();
        }
        if (!*loaded) {
            return types::CoreError{types::CoreError::NotFound{id}};
        }
        return std::move(**loaded);
    }

    // The core goes first, while the runtime still runs; then the runtime and the blocking pool stop.
    void stop()
    {
        core_.reset();
        runtime_.reset();
    }

private:
    std::optional<Runtime> runtime_{std::in_place};
    std::optional<core::Core> core_;
};

// What a run that did not complete tells: its error text, or its status.
types::CoreError not_completed(types::Download const& download)
{
    auto text = download.error.value_or(fmt::format("the download ended {}", types::enum_name(download.status)));
    return types::CoreError{types::CoreError::Unknown{std::move(text)}};
}

std::shared_ptr<MergeClock> install_log()
{
    auto merge_clock = std::make_shared<MergeClock>();
    log::install(std::make_unique<log::Pipeline>(log::parse_log_filter("corvantile_core::engine::download_task=info"),
                                                 false,
                                                 [merge_clock](std::string_view line) { merge_clock->on_line(line); }));
    return merge_clock;
}

int download(DownloadOptions const& options, std::FILE* out, std::FILE* err)
{
    auto const merge_clock = install_log();
    auto const parsed = corvantile::url::Url::parse(options.url);
    if (!parsed) {
        fmt::print(err, "cv-bench: not an http(s) URL: {}\n", options.url);
        return 2;
    }
    auto folder_error = std::error_code{};
    std::filesystem::create_directories(options.dir, folder_error);
    auto const fresh_data = options.data.empty();
    auto const data_folder = fresh_data ? options.dir / ".cv-bench-data" : options.data;
    if (fresh_data) {
        std::filesystem::remove_all(data_folder, folder_error);
    }

    auto bench = BenchCore{};
    auto wall = 0.0;
    auto const outcome = [&]() -> types::Result<types::Download> {
        if (auto started = bench.start(data_folder); !started) {
            return started.error();
        }
        auto settings = bench.run(bench.core().get_settings());
        settings.default_segments = options.segments;
        if (auto updated = bench.run(bench.core().update_settings(settings)); !updated) {
            return updated.error();
        }
        auto download = types::new_download(options.url, options.dir, types::nil_uuid());
        download.filename = engine::filename_from_url(*parsed).value_or("download");
        download.status = types::DownloadStatus::Queued;
        download.speed_limit = options.limit;
        if (auto saved = bench.run(storage::save_download(bench.core().manager->persistence(), download)); !saved) {
            return saved.error();
        }
        auto const start = std::chrono::steady_clock::now();
        auto ended = bench.resume_and_wait(download.id);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ended && ended->status != types::DownloadStatus::Completed) {
            return not_completed(*ended);
        }
        return ended;
    }();
    auto const usage = process_usage();
    bench.stop();
    if (fresh_data) {
        std::filesystem::remove_all(data_folder, folder_error);
    }

    if (!outcome) {
        fmt::print(err, "cv-bench: download failed: {}\n", types::to_string(outcome.error()));
        return 1;
    }
    auto const target = options.dir / outcome->filename;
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

int resume(std::filesystem::path const& data_folder, std::FILE* out, std::FILE* err)
{
    install_log();
    auto bench = BenchCore{};
    if (auto started = bench.start(data_folder); !started) {
        fmt::print(err, "cv-bench: {}\n", types::to_string(started.error()));
        return 1;
    }
    auto downloads = bench.run(bench.core().get_downloads());
    if (!downloads) {
        fmt::print(err, "cv-bench: {}\n", types::to_string(downloads.error()));
        return 1;
    }
    auto paused = std::vector<types::Uuid>{};
    for (auto const& download : *downloads) {
        if (download.status == types::DownloadStatus::Paused) {
            paused.push_back(download.id);
            if (auto resumed = bench.run(bench.core().resume_download(download.id)); !resumed) {
                fmt::print(err, "cv-bench: resume of {} failed: {}\n", download.id, types::to_string(resumed.error()));
                return 1;
            }
        }
    }
    auto status = 0;
    for (auto const& id : paused) {
        bench.run(bench.core().manager->wait_for_run_end(id));
        auto ended = bench.stored(id);
        if (ended && ended->status != types::DownloadStatus::Completed) {
            ended = not_completed(*ended);
        }
        if (!ended) {
            fmt::print(err, "cv-bench: download {} failed: {}\n", id, types::to_string(ended.error()));
            status = 1;
            continue;
        }
        auto const target = ended->destination / ended->filename;
        auto const digest = sha256_of(target);
        auto bytes_error = std::error_code{};
        auto const bytes = std::filesystem::file_size(target, bytes_error);
        if (!digest || bytes_error) {
            fmt::print(err, "cv-bench: cannot read {}\n", target.string());
            status = 1;
            continue;
        }
        fmt::print(out, "{{\"id\":\"{}\",\"status\":\"completed\",\"bytes\":{},\"sha256\":\"{}\"}}\n", id, bytes,
                   *digest);
    }
    bench.stop();
    return status;
}

} // namespace

int run_download(std::span<char* const> args, std::FILE* out, std::FILE* err)
{
    auto const options = parse_download_options(args);
    if (!options) {
        fmt::print(err, "usage: cv-bench download URL --dir D [--data DATA_DIR] [--segments N] "
                        "[--limit BYTES_PER_SEC]\n");
        return 2;
    }
    return download(*options, out, err);
}

int run_resume(std::span<char* const> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 2 || std::string_view{args[0]} != "--data") {
        fmt::print(err, "usage: cv-bench resume --data DATA_DIR\n");
        return 2;
    }
    return resume(args[1], out, err);
}

} // namespace corvantile::bench
