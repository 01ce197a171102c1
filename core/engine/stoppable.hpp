#pragma once

#include "core/engine/download_control.hpp"
#include "core/engine/rate_limits.hpp"
#include "core/http/client.hpp"
#include "core/runtime/clock.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvantile::engine {

// Waits of a running download that a pause or a cancel cuts short.
//
// WHY
//   The pause and cancel flags are plain atomics that the manager sets from elsewhere; nothing wakes a coroutine
//   when they change. A worker waiting on a stalled server, a limiter with a low rate or a retry delay would only
//   see them when that wait ends, which may take minutes. Each wait here races the operation against a watcher
//   that looks at the flags every StopPollInterval; when the watcher wins the operation is cancelled (for a
//   request: removed and its connection closed) and the caller gets none.
//
//   The watcher polls on the executor's own timer, not on the download's Clock: it measures nothing, and a test
//   clock that only moves when told would never let it look.

// How late a pause or cancel may be noticed during a wait.
static auto constexpr StopPollInterval = std::chrono::milliseconds(100);

// Completes once the pause or cancel flag is set.
boost::asio::awaitable<void> wait_for_stop(DownloadControl const& control);

// None when a flag was set first.
boost::asio::awaitable<std::optional<http::Result<http::Response>>>
send_unless_stopped(http::Client const& client, http::Request request, DownloadControl const& control);

boost::asio::awaitable<std::optional<http::Result<std::size_t>>>
read_unless_stopped(http::Response& response, std::span<std::byte> buffer, DownloadControl const& control);

// Response::peek: the caller gives the lent bytes back with Response::consume.
//
// A caller that writes what it peeks takes at most MaxChunkBytes at a time: a chunk is charged to the limiter and
// written in one piece, and the cap gives the client room back sooner.
inline auto constexpr MaxChunkBytes = std::uint64_t{512 * 1024};
boost::asio::awaitable<std::optional<http::Result<std::span<std::byte const>>>>
peek_unless_stopped(http::Response& response, DownloadControl const& control);

// False when a flag was set before all `bytes` were granted by every bucket of `limits`.
boost::asio::awaitable<bool>
acquire_unless_stopped(RateLimits const& limits, std::uint64_t bytes, DownloadControl const& control);

// False when a flag was set before the time had passed.
boost::asio::awaitable<bool>
sleep_unless_stopped(runtime::Clock& clock, runtime::Clock::Duration duration, DownloadControl const& control);

} // namespace corvantile::engine
