/*
 * Grants shared or exclusive holds to coroutines, with readers_, writer_ and the wait list guarded
 * by mutex_. An arrival takes the lock through take_read() or take_write(), or queues under its
 * tag. Each release goes through wake_queue_front(), which records the hold on a waiter's behalf
 * before waking it.
 */
#include "core/runtime/async_rw_lock.hpp"

#include <boost/system/system_error.hpp>

namespace corvantile::runtime {

boost::asio::awaitable<AsyncRwLock::ReadGuard> AsyncRwLock::read()
{
    if (auto const ec = co_await waiters_.wait(ReaderTag, [this] { return take_read(); })) {
        throw boost::system::system_error(ec);
    }
    co_return ReadGuard{this};
}

boost::asio::awaitable<AsyncRwLock::WriteGuard> AsyncRwLock::write()
{
    if (auto const ec = co_await waiters_.wait(WriterTag, [this] { return take_write(); })) {
        throw boost::system::system_error(ec);
    }
    co_return WriteGuard{this};
}

std::optional<AsyncRwLock::ReadGuard> AsyncRwLock::try_read()
{
    std::lock_guard lock(mutex_);
    return take_read() ? std::optional{ReadGuard{this}} : std::nullopt;
}

std::optional<AsyncRwLock::WriteGuard> AsyncRwLock::try_write()
{
    std::lock_guard lock(mutex_);
    return take_write() ? std::optional{WriteGuard{this}} : std::nullopt;
}

bool AsyncRwLock::take_read() noexcept
{
    // A non-empty queue refuses newcomers even when the lock could be shared, which keeps arrival
    // order; try_read() is held to it too.
    if (writer_ || !waiters_.empty()) {
        return false;
    }
    ++readers_;
    return true;
}

bool AsyncRwLock::take_write() noexcept
{
    if (writer_ || readers_ != 0 || !waiters_.empty()) {
        return false;
    }
    writer_ = true;
    return true;
}

void AsyncRwLock::unlock_read() noexcept
{
    auto lock = detail::WaitList::Lock{waiters_};
    --readers_;
    wake_queue_front(lock);
}

void AsyncRwLock::unlock_write() noexcept
{
    auto lock = detail::WaitList::Lock{waiters_};
    writer_ = false;
    wake_queue_front(lock);
}

// Grants the lock to the front of the queue as far as it can be granted now; requires mutex_.
void AsyncRwLock::wake_queue_front(detail::WaitList::Lock& lock) noexcept
{
    // With reader, reader, writer, reader queued and the lock free, readers_ becomes 2 and the
    // loop stops at the writer; the last reader stays behind it.
    while (!waiters_.empty() && !writer_) {
        if (waiters_.front_tag() == WriterTag) {
            if (readers_ == 0) {
                writer_ = true;
                waiters_.wake_front(lock);
            }
            return;
        }
        ++readers_;
        waiters_.wake_front(lock);
    }
}

} // namespace corvantile::runtime
