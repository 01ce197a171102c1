/*
 * Races an operation against wait_for_stop and turns the winner into the caller's result.
 * unless_stopped does so where the operation's value is wanted; the limiter and clock waits race
 * directly and report only true or false. The || operator cancels the loser and resumes once both
 * have ended, so the references passed in must stay valid until then.
 */
#include "core/engine/stoppable.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>
#include <variant>

namespace corvantile::engine {

namespace {

using namespace boost::asio::experimental::awaitable_operators;

// The operation's result, or none when a flag was set first (the operation is then cancelled).
template<class T>
boost::asio::awaitable<std::optional<T>> unless_stopped(boost::asio::awaitable<T> operation,
                                                        DownloadControl const& control)
{
    auto outcome = co_await (std::move(operation) || wait_for_stop(control));
    if (outcome.index() != 0) {
        co_return std::nullopt;
    }
    co_return std::move(std::get<0>(outcome));
}

} // namespace

boost::asio::awaitable<void> wait_for_stop(DownloadControl const& control)
{
    auto timer = boost::asio::steady_timer{co_await boost::asio::this_coro::executor};
    // The flags are tested before the first wait, so one that is already set ends the watcher
    // without a delay.
    while (!control.stopping()) {
        timer.expires_after(StopPollInterval);
        // The watcher loses most races, once per chunk: it ends on the error code, not on a thrown exception.
        auto const [ec] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        // An error code here is usually the cancellation after the operation has won. Returning
        // does not report a stop then, because the race is already decided.
        if (ec) {
            co_return;
        }
    }
}

boost::asio::awaitable<std::optional<http::Result<http::Response>>>
send_unless_stopped(http::Client const& client, http::Request request, DownloadControl const& control)
{
    // With a flag already set, no request is started at all.
    if (control.stopping()) {
        co_return std::nullopt;
    }
    co_return co_await unless_stopped(client.send(std::move(request)), control);
}

boost::asio::awaitable<std::optional<http::Result<std::size_t>>>
read_unless_stopped(http::Response& response, std::span<std::byte> buffer, DownloadControl const& control)
{
    if (response.buffered_bytes() > 0) {
        co_return co_await response.read(buffer); // no wait to cut short
    }
    co_return co_await unless_stopped(response.read(buffer), control);
}

boost::asio::awaitable<std::optional<http::Result<std::span<std::byte const>>>>
peek_unless_stopped(http::Response& response, DownloadControl const& control)
{
    // This path does not test the flags, so a caller that loops over buffered bytes must test
    // control.stopping() itself, as SegmentRun::receive does.
    if (response.buffered_bytes() > 0) {
        co_return co_await response.peek();
    }
    co_return co_await unless_stopped(response.peek(), control);
}

boost::asio::awaitable<bool>
acquire_unless_stopped(RateLimits const& limits, std::uint64_t bytes, DownloadControl const& control)
{
    // Without a limit there is nothing to wait for, so the result is true even when a flag is set.
    if (limits.is_unlimited()) {
        co_return true;
    }
    auto const outcome = co_await (limits.acquire(bytes) || wait_for_stop(control));
    co_return outcome.index() == 0;
}

boost::asio::awaitable<bool>
sleep_unless_stopped(runtime::Clock& clock, runtime::Clock::Duration duration, DownloadControl const& control)
{
    if (control.stopping()) {
        co_return false;
    }
    auto const outcome = co_await (clock.sleep_for(duration) || wait_for_stop(control));
    co_return outcome.index() == 0;
}

} // namespace corvantile::engine
