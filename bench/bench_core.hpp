#pragma once

// What the cv-bench commands that drive the real core share: the runtime with one core, the span between two log
// lines, the process's usage and the digest of a file.

#include "core/core.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "types/core_error.hpp"
#include "types/download.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvantile::bench {

// A whole decimal number, or none.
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

// The time from the first log line holding `from` to the last holding `to`, so that the core needs no hook for a
// benchmark.
class LogSpan
{
public:
    LogSpan(std::string_view from, std::string_view to)
        : from_(from)
        , to_(to)
    {}

    void on_line(std::string_view line);
    [[nodiscard]] double seconds() const;

private:
    std::string from_;
    std::string to_;
    std::atomic<std::chrono::steady_clock::rep> started_{0};
    std::atomic<std::chrono::steady_clock::rep> ended_{0};
};

// Installs the log pipeline with `filter`, every line fed to `span`.
void install_log(std::string_view filter, std::shared_ptr<LogSpan> const& span);

struct Usage
{
    double cpu_seconds;  // user + system time of this process and of the children it waited for
    double peak_rss_mib; // this process's
};

[[nodiscard]] Usage process_usage();
[[nodiscard]] std::optional<std::string> sha256_of(std::filesystem::path const& path);
// Prints the one JSON line of a finished download of `target` (its size and SHA-256, the times, the peak memory);
// 1 with a message on `err` when the file cannot be read.
int print_download_result(std::filesystem::path const& target,
                          double wall_seconds,
                          Usage const& usage,
                          double merge_seconds,
                          std::FILE* out,
                          std::FILE* err);

// What a run that did not complete tells: its error text, or its status.
[[nodiscard]] types::CoreError not_completed(types::Download const& download);

// The program's runtime and one core on a data folder, for the length of one command.
class BenchCore
{
public:
    BenchCore();
    BenchCore(BenchCore const&) = delete;
    BenchCore& operator=(BenchCore const&) = delete;
    BenchCore(BenchCore&&) = delete;
    BenchCore& operator=(BenchCore&&) = delete;
    ~BenchCore() { stop(); }

    types::Result<void> start(std::filesystem::path const& data_dir);

    template<class T>
    T run(boost::asio::awaitable<T> task)
    {
        return boost::asio::co_spawn(io_, std::move(task), boost::asio::use_future).get();
    }

    [[nodiscard]] core::Core& core() { return *core_; }

    // Starts the download as the user's resume does and waits until its task has ended; gives its final record.
    types::Result<types::Download> resume_and_wait(types::Uuid const& id);
    types::Result<types::Download> stored(types::Uuid const& id);

    // The core goes first, while the runtime still runs; then the runtime and the blocking pool stop.
    void stop();

private:
    runtime::BlockingPool blocking_;
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
    std::vector<std::thread> threads_;
    std::optional<core::Core> core_;
};

} // namespace corvantile::bench
