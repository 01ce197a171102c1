#pragma once

#include "core/runtime/wait_list.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

namespace corvantile::runtime {

class Semaphore;

// One permit of a Semaphore, returned when the permit is destroyed.
class SemaphorePermit
{
public:
    SemaphorePermit() = default;
    SemaphorePermit(SemaphorePermit&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr))
    {}
    SemaphorePermit& operator=(SemaphorePermit&& other) noexcept;
    SemaphorePermit(SemaphorePermit const&) = delete;
    SemaphorePermit& operator=(SemaphorePermit const&) = delete;
    ~SemaphorePermit() { release(); }

    void release() noexcept;
    [[nodiscard]] explicit operator bool() const noexcept { return owner_ != nullptr; }

private:
    friend class Semaphore;
    explicit SemaphorePermit(Semaphore* owner) noexcept
        : owner_(owner)
    {}
    Semaphore* owner_ = nullptr;
};

// Semaphore: a counting semaphore for coroutines; waiters are served in arrival order.
//
// A released permit goes straight to the oldest waiter, so a late arrival cannot overtake the queue.
//
// Thread safety: every member may be called from any thread. The semaphore must outlive its permits.
class Semaphore
{
public:
    explicit Semaphore(std::size_t permits) noexcept
        : permits_(permits)
    {}
    Semaphore(Semaphore const&) = delete;
    Semaphore& operator=(Semaphore const&) = delete;
    Semaphore(Semaphore&&) = delete;
    Semaphore& operator=(Semaphore&&) = delete;
    ~Semaphore() = default;

    // Throws boost::system::system_error(operation_aborted) when the awaiting coroutine is cancelled.
    boost::asio::awaitable<SemaphorePermit> acquire();
    [[nodiscard]] std::optional<SemaphorePermit> try_acquire();
    [[nodiscard]] std::size_t available_permits() const;

private:
    friend class SemaphorePermit;
    void release_one() noexcept;

    mutable std::mutex mutex_;
    std::size_t permits_;
    detail::WaitList waiters_{mutex_};
};

} // namespace corvantile::runtime
