#pragma once

#include "core/media/job_stop.hpp"
#include "core/media/remux.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace corvantile::runtime {
class BlockingPool;
}

namespace corvantile::media {

// The FIFO the converter reads and the file it writes, in the folder given to LiveRemux::start. A remux of the
// joined file after a live run that did not finish writes the same file.
inline auto constexpr LiveRemuxInputName = std::string_view{"remux_input.fifo"};
inline auto constexpr LiveRemuxOutputName = std::string_view{"remux_output.mp4"};

// LiveRemux: the converter started while the segments are still arriving, so that its work overlaps the
// fetching instead of following it.
//
// MODEL
//   start() makes a FIFO in the given (hidden) folder, starts the converter reading it into a file of the same
//   folder and opens the FIFO's writing end. The join feeds it every segment file in order (feed()); finish()
//   closes the FIFO, so the converter sees the end of its input, and waits for it; its file stays in the folder
//   for the caller to place. The converter never writes where the user looks: if this process dies, the converter takes
//   the end of its input for the end of the stream and finishes a cut file, which stays hidden until the next run of
//   the download clears the folder. Its outcome counts only when it has been fed the whole stream: a run that ends
//   otherwise (a stop, a failed segment, a converter that stopped reading) is ended with abandon(), which kills the
//   converter before its input can end and removes what it wrote. The job then falls back to the ordinary remux of the
//   joined file, so the live run only ever saves time.
//
// STOP
//   The converter is adopted by the job's stop, which kills it; a feed waiting for room in the FIFO ends with
//   the stop.
//
// Thread safety: one caller at a time (the job, then its join).
class LiveRemux
{
public:
    LiveRemux(std::string search_path, std::shared_ptr<JobStop> stop, runtime::BlockingPool& blocking) noexcept;
    LiveRemux(LiveRemux const&) = delete;
    LiveRemux& operator=(LiveRemux const&) = delete;
    LiveRemux(LiveRemux&&) = delete;
    LiveRemux& operator=(LiveRemux&&) = delete;
    // Abandons a run that has not finished.
    ~LiveRemux();

    // Starts the converter on a FIFO in `folder`. False when it cannot run (no converter, no FIFO, the converter
    // ended before opening it); the reason is logged at debug level.
    boost::asio::awaitable<bool> start(std::filesystem::path const& folder);
    // Sends the whole file to the converter. False, now and for every later call, once the converter is not
    // running or no longer reads, or the job is stopped.
    boost::asio::awaitable<bool> feed(std::filesystem::path file);
    // Whether every byte fed so far reached the converter.
    [[nodiscard]] bool fed() const noexcept { return fifo_fd_ >= 0; }
    // Ends the input and waits for the converter. Remuxed only when it was fed everything and exited with 0; its
    // file, LiveRemuxOutputName in the folder, is then the caller's.
    boost::asio::awaitable<RemuxOutcome> finish();
    // Kills the converter, removes the FIFO and the converter's file.
    void abandon() noexcept;

private:
    void close_fifo() noexcept;

    std::string search_path_;
    std::filesystem::path fifo_;
    std::filesystem::path output_; // the converter's own file
    std::shared_ptr<JobStop> stop_;
    runtime::BlockingPool* blocking_;
    int fifo_fd_ = -1;
    bool started_ = false;
    bool finished_ = false;
};

} // namespace corvantile::media
