#include "core/media/live_remux.hpp"

#include "core/engine/stoppable.hpp"
#include "core/log/log.hpp"
#include "core/media/segment_pipeline.hpp"
#include "core/runtime/blocking_pool.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <system_error>
#include <utility>

namespace corvantile::media {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// How long the converter may take to open its input once started.
auto constexpr OpenDeadline = std::chrono::seconds{10};
auto constexpr OpenRetryInterval = std::chrono::milliseconds{2};
// A converter that takes nothing from its input for this long is given up on.
auto constexpr FeedStallLimit = std::chrono::seconds{60};
// The FIFO's buffer: a few segments' worth of 64 KiB round trips saved (the system caps it for unprivileged
// processes at 1 MiB by default; a refusal leaves the default).
auto constexpr FifoBufferBytes = 1024 * 1024;
// One sendfile call moves at most this much.
auto constexpr SendChunkBytes = std::size_t{4 * 1024 * 1024};

std::string system_text(int error)
{
    return std::error_code{error, std::system_category()}.message();
}

enum class SendState
{
    Sent,   // the whole range went out
    Full,   // the FIFO has no room: wait until it has
    Broken, // the converter no longer reads, or the file cannot be read: `error`
};

struct SendStep
{
    SendState state = SendState::Sent;
    int error = 0;
};

// Moves bytes from `file` into the FIFO until the range is sent or the FIFO is full. A converter that has gone
// makes the write fail with EPIPE; the SIGPIPE that comes with it is held back on this thread and taken away, so
// it neither ends the process nor disturbs anyone else's signal handling.
SendStep send_some(int fifo, int file, off_t& offset, std::uint64_t& remaining)
{
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    auto step = SendStep{};
    while (remaining > 0) {
        auto const sent = ::sendfile(fifo, file, &offset, std::min<std::uint64_t>(remaining, SendChunkBytes));
        if (sent > 0) {
            remaining -= static_cast<std::uint64_t>(sent);
            continue;
        }
        auto const error = sent == 0 ? EIO : errno; // no byte from a file that should hold more: it shrank
        if (error == EINTR) {
            continue;
        }
        step = error == EAGAIN ? SendStep{SendState::Full, 0} : SendStep{SendState::Broken, error};
        if (error == EPIPE) {
            auto const now = timespec{};
            static_cast<void>(sigtimedwait(&pipe_signal, nullptr, &now));
        }
        break;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return step;
}

// Completes when the FIFO has room again (or its reader has gone: the next write says so). False after the
// stall limit, or when the job is stopped.
asio::awaitable<bool> wait_for_room(int fifo, JobStop const& stop)
{
    auto descriptor = asio::posix::stream_descriptor{co_await asio::this_coro::executor, fifo};
    auto timer = asio::steady_timer{descriptor.get_executor(), FeedStallLimit};
    auto const outcome =
        co_await (descriptor.async_wait(asio::posix::descriptor_base::wait_write, asio::use_awaitable) ||
                  timer.async_wait(asio::use_awaitable) || engine::wait_for_stop(stop.control()));
    static_cast<void>(descriptor.release()); // the descriptor only lent its wait; the FIFO stays open
    co_return outcome.index() == 0;
}

} // namespace

LiveRemux::LiveRemux(std::string search_path, std::shared_ptr<JobStop> stop, runtime::BlockingPool& blocking) noexcept
    : search_path_(std::move(search_path))
    , stop_(std::move(stop))
    , blocking_(&blocking)
{}

LiveRemux::~LiveRemux()
{
    if (!finished_) {
        abandon();
    }
}

asio::awaitable<bool> LiveRemux::start(std::filesystem::path const& folder)
{
    fifo_ = folder / LiveRemuxInputName;
    output_ = folder / LiveRemuxOutputName;
    ::unlink(fifo_.c_str()); // left by a run that did not end
    if (::mkfifo(fifo_.c_str(), 0600) != 0) {
        CV_LOG_DEBUG(StreamingLogTarget, "[HLS] No live remux: cannot make {}: {}", fifo_.string(), system_text(errno));
        co_return false;
    }
    if (stop_->stopped()) {
        co_return false;
    }
    auto const spawned = platform::spawn_process(
        platform::SpawnRequest{remux_arguments(fifo_, output_), search_path_, platform::StandardStreams::NullDevice});
    if (!spawned) {
        CV_LOG_DEBUG(StreamingLogTarget, "[HLS] No live remux: {}", spawned.error().message);
        co_return false;
    }
    started_ = true;
    stop_->adopt_child(*spawned);
    // Opening the writing end without waiting fails until the converter has opened the reading end.
    auto timer = asio::steady_timer{co_await asio::this_coro::executor};
    auto const deadline = std::chrono::steady_clock::now() + OpenDeadline;
    for (;;) {
        auto const fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fifo_fd_ = fd;
            static_cast<void>(::fcntl(fd, F_SETPIPE_SZ, FifoBufferBytes));
            co_return true;
        }
        auto const error = errno;
        if (error != ENXIO || stop_->stopped() || std::chrono::steady_clock::now() > deadline) {
            CV_LOG_DEBUG(StreamingLogTarget, "[HLS] No live remux: the converter did not open its input ({})",
                         system_text(error));
            stop_->end_child();
            co_return false;
        }
        if (auto ended = stop_->poll_child()) {
            CV_LOG_DEBUG(StreamingLogTarget, "[HLS] No live remux: the converter ended before reading");
            co_return false;
        }
        timer.expires_after(OpenRetryInterval);
        co_await timer.async_wait(asio::use_awaitable);
    }
}

asio::awaitable<bool> LiveRemux::feed(std::filesystem::path file)
{
    if (fifo_fd_ < 0) {
        co_return false;
    }
    auto const in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info
    {};
    if (in < 0 || ::fstat(in, &info) != 0) {
        CV_LOG_DEBUG(StreamingLogTarget, "[HLS] Live remux given up: cannot read {}", file.string());
        if (in >= 0) {
            ::close(in);
        }
        stop_->end_child();
        close_fifo();
        co_return false;
    }
    auto offset = off_t{0};
    auto remaining = static_cast<std::uint64_t>(info.st_size);
    auto fed_all = false;
    for (;;) {
        auto const step =
            co_await runtime::blocking(*blocking_, [&] { return send_some(fifo_fd_, in, offset, remaining); });
        if (step.state == SendState::Sent) {
            fed_all = true;
            break;
        }
        if (step.state == SendState::Broken) {
            CV_LOG_DEBUG(StreamingLogTarget, "[HLS] Live remux given up: the converter's input failed ({})",
                         system_text(step.error));
            break;
        }
        if (!co_await wait_for_room(fifo_fd_, *stop_)) {
            CV_LOG_DEBUG(StreamingLogTarget, "[HLS] Live remux given up: the converter stopped reading");
            break;
        }
    }
    ::close(in);
    if (!fed_all) {
        // Killed before its input ends, so that it cannot take a cut stream for a whole one.
        stop_->end_child();
        close_fifo();
    }
    co_return fed_all;
}

asio::awaitable<RemuxOutcome> LiveRemux::finish()
{
    finished_ = true;
    if (fifo_fd_ < 0) {
        abandon();
        co_return RemuxOutcome{.kind = RemuxOutcome::Kind::NotStarted, .error = "the live run was given up"};
    }
    close_fifo();
    auto outcome = co_await converter_outcome(*stop_);
    ::unlink(fifo_.c_str());
    if (outcome.kind == RemuxOutcome::Kind::Remuxed) {
        started_ = false; // the file is the caller's now
    } else {
        abandon();
    }
    co_return outcome;
}

void LiveRemux::abandon() noexcept
{
    finished_ = true;
    if (!started_) {
        if (!fifo_.empty()) {
            ::unlink(fifo_.c_str());
        }
        return;
    }
    stop_->end_child();
    close_fifo();
    ::unlink(fifo_.c_str());
    ::unlink(output_.c_str());
    started_ = false;
}

void LiveRemux::close_fifo() noexcept
{
    if (fifo_fd_ >= 0) {
        ::close(std::exchange(fifo_fd_, -1));
    }
}

} // namespace corvantile::media
