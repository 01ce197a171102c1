/*
 * Passes a response from the transfer thread to a reader coroutine. Flags under the mutex carry
 * the head, the end and the pause state, while body bytes go through the ring without that lock.
 * The first of finish() and abandon() to run decides how the transfer ended. Readers take buffered
 * bytes before they look at the end or its error, so data received ahead of a failure is still
 * delivered.
 */
#include "core/http/detail/transfer_state.hpp"

#include "core/http/detail/transfer_thread.hpp"

#include <algorithm>

namespace corvantile::http::detail {

namespace {

Error cancelled_error()
{
    return Error{ErrorKind::Cancelled, "Request cancelled"};
}

} // namespace

// A HEAD request gets a ring of capacity 0, which the body callback takes as a sign to discard
// bytes. The method is read from request_, which is declared before ring_ and so already
// initialised.
TransferState::TransferState(TransferThread& owner, PreparedRequest request, std::size_t body_buffer_bytes)
    : owner_(owner)
    , request_(std::move(request))
    , ring_(request_.method == Method::Head ? 0 : body_buffer_bytes)
{}

boost::asio::awaitable<Result<ResponseHead>> TransferState::wait_head()
{
    auto const ec = co_await waiters_.wait(0, [this] { return head_ready_ || finished_; });
    if (ec) {
        abandon();
        co_return cancelled_error();
    }
    std::lock_guard lock(mutex_);
    // The head is checked before the error, so a transfer that failed after publishing still
    // yields its head here. It is moved out, so it can be fetched only once.
    if (head_ready_) {
        co_return std::move(head_);
    }
    co_return error_.value_or(cancelled_error());
}

boost::asio::awaitable<Result<std::size_t>> TransferState::read(std::span<std::byte> out)
{
    if (out.empty()) {
        co_return std::size_t{0};
    }
    if (ring_.size() == 0) {
        auto const held = co_await wait_for_bytes();
        if (!held || !*held) {
            // Both outcomes without bytes end here: held false is the end of the body and gives 0,
            // a failed held passes its error on.
            co_return held ? Result<std::size_t>{std::size_t{0}} : Result<std::size_t>{held.error()};
        }
    }
    auto const count = ring_.read(out);
    request_resume_if_drained();
    co_return count;
}

boost::asio::awaitable<Result<std::span<std::byte const>>> TransferState::peek()
{
    if (ring_.size() == 0) {
        auto const held = co_await wait_for_bytes();
        if (!held) {
            co_return held.error();
        }
    }
    // At the end of the body the ring is empty, and so is the span.
    co_return ring_.front();
}

void TransferState::consume(std::size_t count)
{
    // The count is capped at what is held: consuming 500 with 300 buffered drops 300.
    ring_.drop(std::min(count, ring_.size()));
    request_resume_if_drained();
}

boost::asio::awaitable<Result<bool>> TransferState::wait_for_bytes()
{
    for (;;) {
        if (ring_.size() > 0) {
            co_return true;
        }
        {
            std::lock_guard lock(mutex_);
            // Bytes written before the end are visible once finished_ is: look at the ring again.
            if (finished_ && ring_.size() == 0) {
                if (error_) {
                    co_return *error_;
                }
                co_return false;
            }
        }
        auto const ec = co_await waiters_.wait(0, [this] {
            // Announce the wait before looking at the ring; notify_data() writes before it looks at the flag, and
            // the fences make sure at least one of the two sees the other.
            reader_waiting_.store(true, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (ring_.size() > 0 || finished_) {
                // No sleep follows, so the flag is taken back to spare the thread a needless lock
                // in notify_data().
                reader_waiting_.store(false, std::memory_order_relaxed);
                return true;
            }
            return false;
        });
        if (ec) {
            abandon();
            co_return cancelled_error();
        }
    }
}

void TransferState::abandon()
{
    {
        auto lock = runtime::detail::WaitList::Lock{waiters_};
        if (finished_) {
            return;
        }
        // Set here rather than when the thread handles the cancel, so waiters wake at once and the
        // thread's later finish() changes nothing.
        finished_ = true;
        error_ = cancelled_error();
        if (!waiters_.empty()) {
            waiters_.wake_all(lock);
        }
    }
    // Called after the lock is released. The shared pointer keeps this state alive until the
    // thread has handled the command.
    owner_.cancel(shared_from_this());
}

void TransferState::request_resume_if_drained()
{
    {
        std::lock_guard lock(mutex_);
        // Waiting for half the ring avoids a pause and resume for every small read: with a
        // capacity of 64 KiB, the request goes out once 32 KiB are free. resume_requested_ limits
        // it to one request per pause.
        if (!paused_ || resume_requested_ || finished_ || ring_.free_space() < ring_.capacity() / 2) {
            return;
        }
        resume_requested_ = true;
    }
    owner_.resume(shared_from_this());
}

bool TransferState::pause_if_full(std::size_t needed)
{
    std::lock_guard lock(mutex_);
    // Free space is measured again under the lock because the reader may have drained the ring
    // since the caller looked. A reader that drains later takes the same lock and sees paused_.
    if (ring_.free_space() >= needed) {
        return false;
    }
    paused_ = true;
    return true;
}

void TransferState::clear_pause()
{
    std::lock_guard lock(mutex_);
    paused_ = false;
    // Cleared together with paused_, otherwise the next pause could never ask for a resume.
    resume_requested_ = false;
}

void TransferState::publish_head(ResponseHead head)
{
    auto lock = runtime::detail::WaitList::Lock{waiters_};
    // After an abandon the head is dropped, since its reader has already been told of the
    // cancellation.
    if (finished_) {
        return;
    }
    head_ = std::move(head);
    head_ready_ = true;
    waiters_.wake_all(lock);
}

void TransferState::notify_data(std::size_t min_bytes)
{
    // Pairs with the fence in wait_for_bytes(): the bytes are written before this point and the
    // flag is read after it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!reader_waiting_.load(std::memory_order_relaxed) || ring_.size() < min_bytes) {
        return;
    }
    auto lock = runtime::detail::WaitList::Lock{waiters_};
    // Cleared under the lock, so further writes skip the wake-up until a reader announces another
    // wait.
    reader_waiting_.store(false, std::memory_order_relaxed);
    if (!waiters_.empty()) {
        waiters_.wake_all(lock);
    }
}

void TransferState::finish(std::optional<Error> error)
{
    auto lock = runtime::detail::WaitList::Lock{waiters_};
    if (finished_) {
        return;
    }
    finished_ = true;
    error_ = std::move(error);
    waiters_.wake_all(lock);
}

} // namespace corvantile::http::detail
