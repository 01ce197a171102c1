/*
 * Runs a real core for one benchmark command and gathers the figures it reports. BenchCore owns
 * the worker threads and the core, and its callers block on each coroutine through run().
 * Meanwhile the log callback, on whichever thread logs, feeds LogSpan, whose two atomics hold the
 * span's ends. Usage, span and file digest then meet in one JSON line.
 */
#include "bench/bench_core.hpp"

#include "core/core_parts.hpp"
#include "core/log/filter.hpp"
#include "core/log/install.hpp"
#include "core/log/pipeline.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/secret_store.hpp"

#include <fmt/core.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace corvantile::bench {

void LogSpan::on_line(std::string_view line)
{
    auto const now = std::chrono::steady_clock::now().time_since_epoch().count();
    // A line holding both texts counts as a start only.
    if (line.find(from_) != std::string_view::npos) {
        auto none = std::chrono::steady_clock::rep{0};
        // The exchange succeeds only while started_ is still 0, so the first start line wins;
        // later ones leave it alone. The end below is overwritten each time, so the last one wins.
        started_.compare_exchange_strong(none, now);
    } else if (line.find(to_) != std::string_view::npos) {
        ended_.store(now);
    }
}

double LogSpan::seconds() const
{
    auto const started = started_.load();
    auto const ended = ended_.load();
    // Zero means no start line was seen. An end that is missing (still 0) or older than the start
    // also gives 0.0 instead of a negative time.
    if (started == 0 || ended < started) {
        return 0.0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::duration{ended - started}).count();
}

void install_log(std::string_view filter, std::shared_ptr<LogSpan> const& span)
{
    // CV_BENCH_TRACE: every line of the core's log on standard error with the seconds since this call, to see
    // where a run's time goes.
    auto const trace = std::getenv("CV_BENCH_TRACE") != nullptr;
    auto const origin = std::chrono::steady_clock::now();
    // With tracing on, the caller's filter is replaced by the core's debug level; the span is fed
    // either way.
    log::install(std::make_unique<log::Pipeline>(
        log::parse_log_filter(trace ? std::string_view{"corvantile_core=debug"} : filter), false,
        [span, trace, origin](std::string_view line) {
            span->on_line(line);
            if (trace) {
                auto const since = std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
                // The print below adds its own line end, so those of the line are cut first.
                while (!line.empty() && line.back() == '\n') {
                    line.remove_suffix(1);
                }
                fmt::print(stderr, "[{:8.3f}] {}\n", since, line);
            }
        }));
}

Usage process_usage()
{
    // Joins whole seconds and microseconds: 2 s and 500000 us give 2.5.
    auto const seconds = [](timeval const& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    auto self = rusage{};
    getrusage(RUSAGE_SELF, &self);
    auto children = rusage{};
    getrusage(RUSAGE_CHILDREN, &children);
    // Linux reports ru_maxrss in KiB, so 204800 becomes 200.0 MiB.
    return Usage{seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
                     seconds(children.ru_stime),
                 static_cast<double>(self.ru_maxrss) / 1024.0};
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
    // The last read usually comes up short and sets the stream's fail state, which ends the loop,
    // but gcount() still tells how much arrived. A file of 1.5 MiB is hashed as 1 MiB and then 512
    // KiB; an empty one adds zero bytes and yields the digest of empty input.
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

int print_download_result(std::filesystem::path const& target,
                          double wall_seconds,
                          Usage const& usage,
                          double merge_seconds,
                          std::FILE* out,
                          std::FILE* err)
{
    // The times and usage came in as finished values, so hashing the file here does not count
    // towards them.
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
               bytes, wall_seconds, usage.cpu_seconds, merge_seconds, usage.peak_rss_mib, *digest);
    return 0;
}

types::CoreError not_completed(types::Download const& download)
{
    auto text = download.error.value_or(fmt::format("the download ended {}", types::enum_name(download.status)));
    return types::CoreError{types::CoreError::Unknown{std::move(text)}};
}

BenchCore::BenchCore()
    : blocking_(storage::blocking_threads_for(storage::PoolLimits{}))
{
    // hardware_concurrency() may return 0 when it cannot tell; that and 1 both become 2 threads,
    // while 8 stays 8. The work guard keeps run() from returning while nothing is queued yet.
    auto const count = std::max(2U, std::thread::hardware_concurrency());
    for (auto i = 0U; i < count; ++i) {
        threads_.emplace_back([this] { io_.run(); });
    }
}

types::Result<void> BenchCore::start(std::filesystem::path const& data_dir)
{
    auto context = core::CoreContext{};
    context.executor = io_.get_executor();
    // The context only points at the pool, so the pool has to outlive the core.
    context.blocking_pool = &blocking_;
    context.clock = &runtime::system_clock();
    context.secret_store = std::make_shared<storage::LibsecretStore>();
    auto started = run(core::core_init(data_dir, std::move(context)));
    if (!started) {
        return started.error();
    }
    core_ = std::move(*started);
    return {};
}

types::Result<types::Download> BenchCore::resume_and_wait(types::Uuid const& id)
{
    if (auto resumed = run(core_->resume_download(id)); !resumed) {
        return resumed.error();
    }
    // Blocks the calling thread, so this must not be called from one of the workers. A download
    // that failed still comes back as a record, not as an error; the caller has to look at its
    // status.
    run(core::CoreParts::of(*core_).manager->wait_for_run_end(id));
    return stored(id);
}

types::Result<types::Download> BenchCore::stored(types::Uuid const& id)
{
    auto loaded = run(storage::get_download(core::CoreParts::of(*core_).persistence, id));
    if (!loaded) {
        return loaded.error();
    }
    // The query itself worked but found no row for this id.
    if (!*loaded) {
        return types::CoreError{types::CoreError::NotFound{id}};
    }
    return std::move(**loaded);
}

void BenchCore::stop()
{
    core_.reset();
    // The destructor calls stop() again after an explicit call; with the threads already gone it
    // ends here.
    if (threads_.empty()) {
        return;
    }
    work_.reset();
    // Makes run() return even with handlers still queued, so the joins can finish. The pool is
    // joined after the workers, when none of them can hand it more work.
    io_.stop();
    for (auto& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    blocking_.join();
}

} // namespace corvantile::bench
