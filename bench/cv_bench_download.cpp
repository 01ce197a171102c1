// cv-bench download URL --dir D [--data DATA_DIR] [--segments N] [--limit BYTES_PER_SEC]
//                  [--global-limit BYTES_PER_SEC] [--copies N]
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
// --global-limit sets the setting `global_speed_limit` first. --copies N stores N downloads of URL (named
// "1-NAME", "2-NAME", ...), resumes them together and waits for all; the line then has `bytes` (all files
// together), `wall_seconds` (until the last task ended) and `downloads`.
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

#include "bench/bench_core.hpp"
#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/naming/file_naming.hpp"
#include "core/storage/download_rows.hpp"
#include "core/url/url.hpp"
#include "types/download.hpp"

#include <fmt/core.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::bench {

int run_download(std::span<char* const> args, std::FILE* out, std::FILE* err);
int run_resume(std::span<char* const> args, std::FILE* out, std::FILE* err);

namespace {

struct DownloadOptions
{
    std::string url;
    std::filesystem::path dir{};
    std::filesystem::path data{}; // empty: a fresh folder in `dir`, removed afterwards
    std::uint32_t segments = 8;
    std::optional<std::uint64_t> limit{};
    std::optional<std::uint64_t> global_limit{};
    std::uint32_t copies = 1;
};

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
        } else if (name == "--global-limit") {
            options.global_limit = parse_number<std::uint64_t>(value);
            if (!options.global_limit) {
                return std::nullopt;
            }
        } else if (name == "--copies") {
            auto const count = parse_number<std::uint32_t>(value);
            if (!count || *count == 0) {
                return std::nullopt;
            }
            options.copies = *count;
        } else {
            return std::nullopt;
        }
    }
    if (args.size() % 2 != 1 || options.dir.empty()) {
        return std::nullopt;
    }
    return options;
}

std::shared_ptr<LogSpan> install_download_log()
{
    auto merge = std::make_shared<LogSpan>("All segments complete, merging...", "Merge complete: ");
    install_log("corvantile_core::engine::download_task=info", merge);
    return merge;
}

int download(DownloadOptions const& options, std::FILE* out, std::FILE* err)
{
    auto const merge_clock = install_download_log();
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
    auto files = std::vector<std::filesystem::path>{};
    auto const outcome = [&]() -> types::Result<void> {
        if (auto started = bench.start(data_folder); !started) {
            return started.error();
        }
        auto settings = bench.run(bench.core().get_settings());
        settings.default_segments = options.segments;
        settings.global_speed_limit = options.global_limit;
        if (auto updated = bench.run(bench.core().update_settings(settings)); !updated) {
            return updated.error();
        }
        auto const name = naming::filename_from_url(*parsed).value_or("download");
        auto ids = std::vector<types::Uuid>{};
        for (auto copy = std::uint32_t{1}; copy <= options.copies; ++copy) {
            auto download = types::new_download(options.url, options.dir, types::nil_uuid());
            download.filename = options.copies == 1 ? name : fmt::format("{}-{}", copy, name);
            download.status = types::DownloadStatus::Queued;
            download.speed_limit = options.limit;
            if (auto saved = bench.run(storage::save_download(core::CoreParts::of(bench.core()).persistence, download));
                !saved) {
                return saved.error();
            }
            ids.push_back(download.id);
        }
        auto const start = std::chrono::steady_clock::now();
        for (auto const& id : ids) {
            if (auto resumed = bench.run(bench.core().resume_download(id)); !resumed) {
                return resumed.error();
            }
        }
        for (auto const& id : ids) {
            bench.run(core::CoreParts::of(bench.core()).manager->wait_for_run_end(id));
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto const& id : ids) {
            auto ended = bench.stored(id);
            if (ended && ended->status != types::DownloadStatus::Completed) {
                ended = not_completed(*ended);
            }
            if (!ended) {
                return ended.error();
            }
            files.push_back(options.dir / ended->filename);
        }
        return {};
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
    if (files.size() == 1) {
        return print_download_result(files.front(), wall, usage, merge_clock->seconds(), out, err);
    }
    auto bytes = std::uintmax_t{0};
    for (auto const& file : files) {
        auto size_error = std::error_code{};
        bytes += std::filesystem::file_size(file, size_error);
        if (size_error) {
            fmt::print(err, "cv-bench: cannot read {}\n", file.string());
            return 1;
        }
    }
    fmt::print(out, "{{\"bytes\":{},\"wall_seconds\":{:.3f},\"downloads\":{}}}\n", bytes, wall, files.size());
    return 0;
}

int resume(std::filesystem::path const& data_folder, std::FILE* out, std::FILE* err)
{
    install_download_log();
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
        bench.run(core::CoreParts::of(bench.core()).manager->wait_for_run_end(id));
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
                        "[--limit BYTES_PER_SEC] [--global-limit BYTES_PER_SEC] [--copies N]\n");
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
