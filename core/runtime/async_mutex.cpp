/*
 * Ownership is the locked_ flag, guarded by mutex_: lock() sets it or queues, and unlock() clears
 * it or leaves it set for the oldest waiter, who then owns the lock on waking.
 */
#include "core/runtime/async_mutex.hpp"

#include <boost/system/system_error.hpp>

namespace corvantile::runtime {

boost::asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock()
{
    auto const ec = co_await waiters_.wait(0, [this] {
        if (locked_) {
            return false;
        }
        locked_ = true;
        return true;
    });
    if (ec) {
        throw boost::system::system_error(ec);
    }
    co_return Guard{this};
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock()
{
    std::lock_guard lock(mutex_);
    // The queue needs no check here: while a coroutine waits in it, locked_ stays set.
    if (locked_) {
        return std::nullopt;
    }
    locked_ = true;
    return Guard{this};
}

void AsyncMutex::unlock() noexcept
{
    auto lock = detail::WaitList::Lock{waiters_};
    if (waiters_.empty()) {
        locked_ = false;
    } else {
        waiters_.wake_front(lock); // stays locked: ownership passes to the oldest waiter
    }
}

} // namespace corvantile::runtime
