#pragma once

#include "core/media/job_stop.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::media {

// How often the job looks whether the converter has ended where the system cannot tell it at once (no process
// descriptor). Its run takes seconds; the job learns of its end this much later at most.
static auto constexpr ConverterPollInterval = std::chrono::milliseconds{20};

// The converter's command line: "ffmpeg -y -i INPUT -c copy -movflags +faststart OUTPUT", with absolute paths.
[[nodiscard]] std::vector<std::string> remux_arguments(std::filesystem::path const& input,
                                                       std::filesystem::path const& output);

// How the remux ended.
struct RemuxOutcome
{
    enum class Kind
    {
        Remuxed,    // exit code 0
        NotStarted, // the converter could not be started or waited for: `error` says why
        Failed,     // another exit code, or none when a signal ended it: `exit_code`
        Stopped,    // the job's stop killed it
    };

    Kind kind = Kind::Remuxed;
    std::string error{};
    std::optional<int> exit_code{};
};

// Runs the converter found in `search_path` on `input` (a transport stream) into `output`, with the null device
// as its standard input, output and error, and waits for it without holding a thread. The job's stop kills it.
[[nodiscard]] boost::asio::awaitable<RemuxOutcome> remux_to_mp4(std::string search_path,
                                                                std::filesystem::path input,
                                                                std::filesystem::path output,
                                                                std::shared_ptr<JobStop> stop);

// Waits, without holding a thread, for the converter adopted by `stop` to end, and tells how it ended.
[[nodiscard]] boost::asio::awaitable<RemuxOutcome> converter_outcome(JobStop& stop);

} // namespace corvantile::media
