/*
 * Runs ffmpeg to repackage a stream into an MP4 without re-encoding, and turns the way the process
 * ends into a RemuxOutcome. remux_to_mp4 spawns the process and hands it to the job's JobStop;
 * converter_outcome then works through that JobStop alone. The child must be adopted before the
 * wait begins, because both the poll and the exit descriptor come from the JobStop. Between polls
 * the coroutine is suspended on a timer, joined by the exit descriptor where there is one.
 */
#include "core/media/remux.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>

namespace corvantile::media {

std::vector<std::string> remux_arguments(std::filesystem::path const& input, std::filesystem::path const& output)
{
    // An absolute path starts with "/", so a file named "-x.ts" is not read as an option. "-y"
    // overwrites an existing output without a question, which the null standard input could not
    // answer.
    return {"ffmpeg", "-y",        "-i",         std::filesystem::absolute(input).string(), "-c",
            "copy",   "-movflags", "+faststart", std::filesystem::absolute(output).string()};
}

boost::asio::awaitable<RemuxOutcome> remux_to_mp4(std::string search_path,
                                                  std::filesystem::path input,
                                                  std::filesystem::path output,
                                                  std::shared_ptr<JobStop> stop)
{
    if (stop->stopped()) {
        co_return RemuxOutcome{.kind = RemuxOutcome::Kind::Stopped};
    }
    auto const started = platform::spawn_process(platform::SpawnRequest{
        remux_arguments(input, output), std::move(search_path), platform::StandardStreams::NullDevice});
    if (!started) {
        co_return RemuxOutcome{.kind = RemuxOutcome::Kind::NotStarted, .error = started.error().message};
    }
    stop->adopt_child(*started);
    co_return co_await converter_outcome(*stop);
}

boost::asio::awaitable<RemuxOutcome> converter_outcome(JobStop& stop)
{
    using namespace boost::asio::experimental::awaitable_operators;
    auto const executor = co_await boost::asio::this_coro::executor;
    auto timer = boost::asio::steady_timer{executor};
    // Its end wakes the wait at once; the timer stays as the pace where the system gives no descriptor.
    auto ended_signal = std::optional<boost::asio::posix::stream_descriptor>{};
    if (auto const descriptor = stop.child_exit_descriptor()) {
        // The stream descriptor owns the handle from here and closes it on reset or destruction.
        ended_signal.emplace(executor, *descriptor);
    }
    for (;;) {
        if (auto ended = stop.poll_child()) {
            // The stop is tested before the exit status: a killed converter would otherwise be
            // reported as Failed.
            if (stop.stopped()) {
                co_return RemuxOutcome{.kind = RemuxOutcome::Kind::Stopped};
            }
            if (!*ended) {
                co_return RemuxOutcome{.kind = RemuxOutcome::Kind::NotStarted, .error = ended->error().message};
            }
            if ((*ended)->code == 0) {
                co_return RemuxOutcome{.kind = RemuxOutcome::Kind::Remuxed};
            }
            // A converter ended by a signal has no code; an empty optional does not equal 0, so it
            // lands here too.
            co_return RemuxOutcome{.kind = RemuxOutcome::Kind::Failed, .exit_code = (*ended)->code};
        }
        timer.expires_after(ConverterPollInterval);
        if (ended_signal) {
            // Whichever wait finishes first cancels the other; index 0 is the descriptor, 1 the
            // timer.
            auto const woke = co_await (
                ended_signal->async_wait(boost::asio::posix::descriptor_base::wait_read, boost::asio::use_awaitable) ||
                timer.async_wait(boost::asio::use_awaitable));
            if (woke.index() == 0) {
                // It has ended: the next poll reaps it. The descriptor stays readable, so it wakes nothing more.
                ended_signal.reset();
            }
        } else {
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
    }
}

} // namespace corvantile::media
