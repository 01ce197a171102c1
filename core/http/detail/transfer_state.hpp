#pragma once

#include "core/http/detail/body_ring.hpp"
#include "core/http/error.hpp"
#include "core/http/headers.hpp"
#include "core/http/request.hpp"
#include "core/runtime/wait_list.hpp"
#include "core/url/url.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace corvantile::http::detail {

class TransferThread;

// A request checked and ready to go: the URL parsed, the header names and values checked.
struct PreparedRequest
{
    Method method = Method::Get;
    url::Url url;
    HeaderList headers;
    std::optional<BasicAuth> basic_auth;
    bool https_only = false;
};

// Status line and headers of the final response, and the URL that answered.
struct ResponseHead
{
    unsigned status = 0;
    Headers headers;
    std::string final_url;
};

// TransferState: one request as its transfer thread and its reader both see it.
//
// MODEL
//   The transfer thread publishes the head once, streams body bytes into the ring and finishes the transfer once,
//   with or without an error. The reader waits (detail::WaitList) for the head, then for bytes or the end. When
//   the ring has no room for the next piece the thread pauses the transfer (pause_if_full) and the reader, once
//   it has freed half the ring, asks the thread to resume it; libcurl allows resuming only from the thread that
//   runs the transfer. A reader that gives up (cancelled, or its response dropped) abandons the transfer, which
//   asks the thread to remove it at once.
//
// Thread safety: the reader members (wait_head, read, abandon) are called by one reader at a time, from any
//   thread; the thread members only on the transfer thread. The state behind mutex_ is touched only for a few
//   instructions; the ring is copied in and out without it.
class TransferState : public std::enable_shared_from_this<TransferState>
{
public:
    TransferState(TransferThread& owner, PreparedRequest request, std::size_t body_buffer_bytes);
    TransferState(TransferState const&) = delete;
    TransferState& operator=(TransferState const&) = delete;
    TransferState(TransferState&&) = delete;
    TransferState& operator=(TransferState&&) = delete;
    ~TransferState() = default;

    [[nodiscard]] PreparedRequest const& request() const noexcept { return request_; }

    // Reader side. The owning TransferThread must outlive the calls.

    // The final response's head, or the error that ended the transfer first.
    boost::asio::awaitable<Result<ResponseHead>> wait_head();
    // Body bytes into `out`: the count, 0 at the end of the body (or for an empty `out`), or the error.
    boost::asio::awaitable<Result<std::size_t>> read(std::span<std::byte> out);
    // The oldest held body bytes where they lie (see Response::peek): empty at the end of the body, or the error.
    boost::asio::awaitable<Result<std::span<std::byte const>>> peek();
    // Gives `count` peeked bytes back to the ring.
    void consume(std::size_t count);
    // Gives the transfer up: a transfer still running is removed, and its connection closed.
    void abandon();
    [[nodiscard]] std::uint64_t received_bytes() const noexcept { return received_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::size_t buffered_bytes() const noexcept { return ring_.size(); }

    // Transfer thread side.

    [[nodiscard]] BodyRing& ring() noexcept { return ring_; }
    // With less than `needed` bytes free, marks the transfer paused and returns true.
    [[nodiscard]] bool pause_if_full(std::size_t needed);
    // Called before the thread resumes the transfer.
    void clear_pause();
    void add_received(std::size_t bytes) noexcept { received_.fetch_add(bytes, std::memory_order_relaxed); }
    void publish_head(ResponseHead head);
    // Wakes a reader that waits for bytes once the ring holds at least `min_bytes` (and any). Costs two atomic
    // operations when no reader waits, so the thread may call it after every write.
    void notify_data(std::size_t min_bytes = 1);
    void finish(std::optional<Error> error);

private:
    // Completes once the ring holds bytes (true) or the body has ended (false), or with the error that ended it.
    boost::asio::awaitable<Result<bool>> wait_for_bytes();
    void request_resume_if_drained();

    TransferThread& owner_;
    PreparedRequest const request_;
    BodyRing ring_;
    std::atomic<std::uint64_t> received_{0};

    // Set by a reader about to wait for bytes, so that the thread takes the lock only to wake someone.
    std::atomic<bool> reader_waiting_{false};

    std::mutex mutex_;
    runtime::detail::WaitList waiters_{mutex_};
    ResponseHead head_;
    bool head_ready_ = false;
    bool finished_ = false;
    bool paused_ = false;
    bool resume_requested_ = false;
    std::optional<Error> error_;
};

} // namespace corvantile::http::detail
