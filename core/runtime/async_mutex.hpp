#pragma once

#include "core/runtime/wait_list.hpp"

#include <boost/asio/awaitable.hpp>

#include <mutex>
#include <optional>
#include <utility>

namespace corvantile::runtime {

// AsyncMutex: a mutex whose lock is awaited instead of blocking the thread, for the few places that must hold a
// lock across a wait. Waiters are served in arrival order; unlocking hands the lock straight to the oldest one.
//
// Thread safety: every member may be called from any thread. The mutex must outlive its guards.
class AsyncMutex
{
public:
    class Guard
    {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr))
        {}
        Guard& operator=(Guard&& other) noexcept
        {
            if (this != &other) {
                unlock();
                owner_ = std::exchange(other.owner_, nullptr);
            }
            return *this;
        }
        Guard(Guard const&) = delete;
        Guard& operator=(Guard const&) = delete;
        ~Guard() { unlock(); }

        void unlock() noexcept
        {
            if (auto* owner = std::exchange(owner_, nullptr)) {
                owner->unlock();
            }
        }
        [[nodiscard]] explicit operator bool() const noexcept { return owner_ != nullptr; }

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex* owner) noexcept
            : owner_(owner)
        {}
        AsyncMutex* owner_ = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(AsyncMutex const&) = delete;
    AsyncMutex& operator=(AsyncMutex const&) = delete;
    AsyncMutex(AsyncMutex&&) = delete;
    AsyncMutex& operator=(AsyncMutex&&) = delete;
    ~AsyncMutex() = default;

    // Throws boost::system::system_error(operation_aborted) when the awaiting coroutine is cancelled.
    boost::asio::awaitable<Guard> lock();
    [[nodiscard]] std::optional<Guard> try_lock();

private:
    void unlock() noexcept;

    std::mutex mutex_;
    bool locked_ = false;
    detail::WaitList waiters_{mutex_};
};

} // namespace corvantile::runtime
