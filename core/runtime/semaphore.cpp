/*
 * Counts free permits under a mutex and queues coroutines that find none. A release with waiters
 * present hands the permit over without touching the count.
 */
#include "core/runtime/semaphore.hpp"

#include <boost/system/system_error.hpp>

namespace corvantile::runtime {

SemaphorePermit& SemaphorePermit::operator=(SemaphorePermit&& other) noexcept
{
    // The check keeps a self-move from giving up the permit.
    if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
}

void SemaphorePermit::release() noexcept
{
    // Clearing owner_ first makes a second release(), or the destructor after it, do nothing.
    if (auto* owner = std::exchange(owner_, nullptr)) {
        owner->release_one();
    }
}

boost::asio::awaitable<SemaphorePermit> Semaphore::acquire()
{
    auto const ec = co_await waiters_.wait(0, [this] {
        if (permits_ == 0 || !waiters_.empty()) {
            return false;
        }
        --permits_;
        return true;
    });
    if (ec) {
        throw boost::system::system_error(ec);
    }
    // The permit is already accounted for: either the lambda decremented permits_, or
    // release_one() passed one on without incrementing it.
    co_return SemaphorePermit{this};
}

std::optional<SemaphorePermit> Semaphore::try_acquire()
{
    std::lock_guard lock(mutex_);
    if (permits_ == 0 || !waiters_.empty()) {
        return std::nullopt;
    }
    --permits_;
    return SemaphorePermit{this};
}

std::size_t Semaphore::available_permits() const
{
    std::lock_guard lock(mutex_);
    return permits_;
}

void Semaphore::release_one() noexcept
{
    auto lock = detail::WaitList::Lock{waiters_};
    if (waiters_.empty()) {
        ++permits_;
    } else {
        waiters_.wake_front(lock); // the permit passes to the oldest waiter
    }
}

} // namespace corvantile::runtime
