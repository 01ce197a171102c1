#pragma once

#include "core/http/error.hpp"
#include "core/http/headers.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace corvantile::http {

namespace detail {
class TransferState;
class TransferThread;
} // namespace detail

// Response: the final answer to a request, after redirects, with its body still streaming.
//
// The status, headers and final URL are there at once; the body is read with read() as it arrives. Destroying
// a response whose body has not been read to its end stops the transfer and closes its connection; one read to
// the end leaves its connection in the client's pool.
//
// Thread safety: one coroutine reads at a time; the accessors may be called from any thread. The response must
//   outlive a pending read().
class Response
{
public:
    Response(Response&& other) noexcept;
    Response& operator=(Response&& other) noexcept;
    Response(Response const&) = delete;
    Response& operator=(Response const&) = delete;
    ~Response();

    [[nodiscard]] unsigned status() const noexcept { return status_; }
    [[nodiscard]] Headers const& headers() const noexcept { return headers_; }
    // The URL that gave this response, written by the URL layer: the request's URL unless it was redirected.
    [[nodiscard]] std::string const& final_url() const noexcept { return final_url_; }

    // Copies the next body bytes into `buffer` (at most its size) once some are there: returns their count, 0 at
    // the end of the body, or the error that ended the transfer (bytes received before it are returned first).
    // A cancelled read ends the transfer and closes its connection; later reads report Cancelled.
    boost::asio::awaitable<Result<std::size_t>> read(std::span<std::byte> buffer);

    // Like read(), without the copy: once some body bytes are there, lends the oldest of them where they lie in
    // the response's buffer (all or a first piece of them), an empty view at the end of the body, or the error.
    // The bytes keep their room in that buffer, so a reader that holds them on to them holds the transfer back as
    // if it had not read them, until consume() gives them back. The view stays valid until then (or the
    // response's end); at most one view is out at a time, and read() must not be mixed in while it is.
    boost::asio::awaitable<Result<std::span<std::byte const>>> peek();
    // Ends the loan of the first `count` bytes of the view peek() gave (all of them, or fewer: the rest are lent
    // again by the next peek()).
    void consume(std::size_t count);

    // Body bytes held for read() or peek(): while there are any, neither waits.
    [[nodiscard]] std::size_t buffered_bytes() const noexcept;

    // Body bytes taken from the network so far, whether read yet or not.
    [[nodiscard]] std::uint64_t received_bytes() const noexcept;

private:
    friend class Client;
    Response(std::shared_ptr<detail::TransferThread> thread,
             std::shared_ptr<detail::TransferState> state,
             unsigned status,
             Headers headers,
             std::string final_url) noexcept;

    void release() noexcept;

    std::shared_ptr<detail::TransferThread> thread_; // keeps the thread alive while the state may call it
    std::shared_ptr<detail::TransferState> state_;
    unsigned status_ = 0;
    Headers headers_;
    std::string final_url_;
};

} // namespace corvantile::http
