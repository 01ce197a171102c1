// Core::fetch_https: one GET of a file the program needs for itself, capped in size and time.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/http/bounded_body.hpp"
#include "core/http/client.hpp"
#include "platform/file_descriptor.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <span>
#include <system_error>
#include <variant>

namespace corvantile::core {

namespace {

using types::CoreError;
using namespace boost::asio::experimental::awaitable_operators;

CoreError too_large(std::uint64_t max_bytes)
{
    return CoreError{CoreError::Network{fmt::format("The file is larger than its limit of {} bytes", max_bytes)}};
}

// Call it right after the failed system call: any call in between may overwrite errno.
CoreError last_system_error()
{
    return CoreError::io(std::error_code{errno, std::generic_category()});
}

// Writes all of `bytes`, retrying short writes.
types::Result<void> write_all(int descriptor, std::span<std::byte const> bytes)
{
    // One write may take only part of the bytes: if 4 of 10 are accepted, the span shrinks to the
    // last 6 and the loop goes round again.
    while (!bytes.empty()) {
        auto const written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            // Interrupted by a signal before anything was written, so the same span is tried
            // again.
            if (errno == EINTR) {
                continue;
            }
            return last_system_error();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// The client handle and the options are taken by value, so the coroutine's frame owns them across
// every suspension. Returns the body as a string, or an empty string when the body went to a file.
boost::asio::awaitable<types::Result<std::string>> fetch(http::Client client, HttpsFetch fetch)
{
    auto request = http::Request{};
    request.url = fetch.url;
    request.https_only = true;
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return CoreError{CoreError::Network{response.error().message}};
    }
    // Exactly 200 is accepted; other 2xx codes such as 204 or 206 are errors here too.
    if (response->status() != 200) {
        // The error holds 16 bits, so a larger status is clamped instead of wrapping: 70000 is
        // shown as 65535, not as 4464.
        auto const shown = static_cast<std::uint16_t>(
            std::min<unsigned>(response->status(), std::numeric_limits<std::uint16_t>::max()));
        co_return CoreError{CoreError::Server{shown, fmt::format("Failed to fetch {}", fetch.url)}};
    }
    // Opened only once the answer is known to be 200, because O_TRUNC empties an existing file: a
    // refused request leaves the old content alone. Without a target path the descriptor is -1,
    // which later sends the bytes to `body`.
    auto file = platform::FileDescriptor{
        fetch.file ? ::open(fetch.file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1};
    // An existing file keeps its mode through O_CREAT: narrow it as well.
    if (fetch.file && (!file.valid() || ::fchmod(file.get(), 0600) != 0)) {
        co_return last_system_error();
    }
    auto body = std::string{};
    // The sink refers to `file` and `body` in this frame, which outlive the read because it is
    // awaited right here.
    auto read = co_await http::read_bounded_body(
        *response, fetch.max_bytes, too_large(fetch.max_bytes), [&](std::span<std::byte const> bytes) {
            if (file.valid()) {
                return write_all(file.get(), bytes);
            }
            body.append(reinterpret_cast<char const*>(bytes.data()), bytes.size());
            return types::Result<void>{};
        });
    if (!read) {
        co_return read.error();
    }
    // Closed by hand to see its result: some file systems report a failed write only at close, and
    // a destructor could not return that error.
    if (file.valid() && !file.close()) {
        co_return last_system_error();
    }
    co_return body;
}

} // namespace

boost::asio::awaitable<types::Result<std::string>> Core::fetch_https(HttpsFetch fetch) const
{
    // Copied out first, since `fetch` is moved from before the last use of the limit.
    auto const time_limit = fetch.time_limit;
    if (!time_limit) {
        co_return co_await core::fetch(*parts_->client, std::move(fetch));
    }
    auto timer = boost::asio::steady_timer{co_await boost::asio::this_coro::executor, *time_limit};
    // Runs the download and the timer together; the first to finish cancels the other. A download
    // that fails returns its error as a value, so it also counts as finished and is reported at
    // once rather than after the time limit. The limit covers the whole fetch, from sending the
    // request to closing the file.
    auto outcome =
        co_await (core::fetch(*parts_->client, std::move(fetch)) || timer.async_wait(boost::asio::use_awaitable));
    // Index 0 is the download and index 1 the timer, following the order of the operands above.
    if (auto* fetched = std::get_if<0>(&outcome)) {
        co_return std::move(*fetched);
    }
    co_return CoreError{CoreError::Timeout{}};
}

} // namespace corvantile::core
