// cv-bench media URL --data DATA_DIR --dir D [--variant N]
//
// Starts the core on DATA_DIR, makes D its download folder setting, starts a streaming download of URL (the
// variant at index N, else the best) as the user's media command does and waits for its job to end. Prints one
// JSON line on standard output, the same as `download`:
//   {"bytes":..,"wall_seconds":..,"cpu_seconds":..,"merge_seconds":..,"peak_rss_mib":..,"sha256":".."}
// bytes: the final file's size; wall: from the start to the end of the job (listing, segments, join, remux,
// bookkeeping); cpu: user + system time of the process and of the converter; merge_seconds: from the arrival of
// the last segment to the joined transport stream in place (the join runs while segments arrive), part of wall.
// An error goes to standard error with exit status 1, a usage error gives 2.

#include "bench/bench_core.hpp"
#include "core/core_parts.hpp"
#include "core/streaming/streaming_job.hpp"

#include <fmt/core.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvantile::bench {

int run_media(std::span<char* const> args, std::FILE* out, std::FILE* err);

namespace {

struct MediaOptions
{
    std::string url;
    std::filesystem::path data{};
    std::filesystem::path dir{};
    std::optional<std::size_t> variant{};
};

std::optional<MediaOptions> parse_media_options(std::span<char* const> args)
{
    if (args.empty() || args.size() % 2 != 1) {
        return std::nullopt;
    }
    auto options = MediaOptions{.url = args[0]};
    for (auto i = std::size_t{1}; i + 1 < args.size(); i += 2) {
        auto const name = std::string_view{args[i]};
        auto const value = std::string_view{args[i + 1]};
        if (name == "--data") {
            options.data = value;
        } else if (name == "--dir") {
            options.dir = value;
        } else if (name == "--variant") {
            options.variant = parse_number<std::size_t>(value);
            if (!options.variant) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (options.data.empty() || options.dir.empty()) {
        return std::nullopt;
    }
    return options;
}

int media(MediaOptions const& options, std::FILE* out, std::FILE* err)
{
    auto const join = std::make_shared<LogSpan>("segments downloaded, merging...", "[HLS] Merge complete: ");
    install_log("corvantile_core=info", join);
    auto bench = BenchCore{};
    auto wall = 0.0;
    auto const outcome = [&]() -> types::Result<types::Download> {
        if (auto started = bench.start(options.data); !started) {
            return started.error();
        }
        auto settings = bench.run(bench.core().get_settings());
        settings.default_download_path = options.dir;
        if (auto updated = bench.run(bench.core().update_settings(settings)); !updated) {
            return updated.error();
        }
        auto request = core::MediaStartRequest{.master_url = options.url};
        request.variant_index = options.variant;
        auto const start = std::chrono::steady_clock::now();
        auto const started = bench.run(bench.core().start_media_download(std::move(request)));
        if (!started) {
            return started.error();
        }
        bench.run(core::CoreParts::of(bench.core()).streaming_jobs->wait_for_end(started->id));
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto ended = bench.stored(started->id);
        if (ended && ended->status != types::DownloadStatus::Completed) {
            return not_completed(*ended);
        }
        return ended;
    }();
    auto const usage = process_usage();
    bench.stop();
    if (!outcome) {
        fmt::print(err, "cv-bench: media download failed: {}\n", types::to_string(outcome.error()));
        return 1;
    }
    return print_download_result(outcome->destination / outcome->filename, wall, usage, join->seconds(), out, err);
}

} // namespace

int run_media(std::span<char* const> args, std::FILE* out, std::FILE* err)
{
    auto const options = parse_media_options(args);
    if (!options) {
        fmt::print(err, "usage: cv-bench media URL --data DATA_DIR --dir D [--variant N]\n");
        return 2;
    }
    return media(*options, out, err);
}

} // namespace corvantile::bench
