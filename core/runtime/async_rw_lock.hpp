#pragma once

#include "core/runtime/wait_list.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

namespace corvantile::runtime {

// AsyncRwLock: a read/write lock for coroutines, fair in arrival order.
//
// MODEL
//   Any number of readers or one writer hold the lock. A reader that arrives while a writer waits queues behind
//   it, so a stream of readers cannot starve a writer. Releasing wakes the front of the queue: one writer, or
//   every reader up to the next queued writer.
//
// Thread safety: every member may be called from any thread. The lock must outlive its guards.
class AsyncRwLock
{
public:
    template<bool Exclusive>
    class BasicGuard
    {
    public:
        BasicGuard() = default;
        BasicGuard(BasicGuard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr))
        {}
        BasicGuard& operator=(BasicGuard&& other) noexcept
        {
            if (this != &other) {
                unlock();
                owner_ = std::exchange(other.owner_, nullptr);
            }
            return *this;
        }
        BasicGuard(BasicGuard const&) = delete;
        BasicGuard& operator=(BasicGuard const&) = delete;
        ~BasicGuard() { unlock(); }

        void unlock() noexcept
        {
            if (auto* owner = std::exchange(owner_, nullptr)) {
                Exclusive ? owner->unlock_write() : owner->unlock_read();
            }
        }
        [[nodiscard]] explicit operator bool() const noexcept { return owner_ != nullptr; }

    private:
        friend class AsyncRwLock;
        explicit BasicGuard(AsyncRwLock* owner) noexcept
            : owner_(owner)
        {}
        AsyncRwLock* owner_ = nullptr;
    };
    using ReadGuard = BasicGuard<false>;
    using WriteGuard = BasicGuard<true>;

    AsyncRwLock() = default;
    AsyncRwLock(AsyncRwLock const&) = delete;
    AsyncRwLock& operator=(AsyncRwLock const&) = delete;
    AsyncRwLock(AsyncRwLock&&) = delete;
    AsyncRwLock& operator=(AsyncRwLock&&) = delete;
    ~AsyncRwLock() = default;

    // Both throw boost::system::system_error(operation_aborted) when the awaiting coroutine is cancelled.
    boost::asio::awaitable<ReadGuard> read();
    boost::asio::awaitable<WriteGuard> write();
    [[nodiscard]] std::optional<ReadGuard> try_read();
    [[nodiscard]] std::optional<WriteGuard> try_write();

private:
    static auto constexpr ReaderTag = detail::WaitList::Tag{0};
    static auto constexpr WriterTag = detail::WaitList::Tag{1};

    bool take_read() noexcept;
    bool take_write() noexcept;
    void unlock_read() noexcept;
    void unlock_write() noexcept;
    void wake_queue_front(detail::WaitList::Lock& lock) noexcept;

    std::mutex mutex_;
    std::size_t readers_ = 0;
    bool writer_ = false;
    detail::WaitList waiters_{mutex_, [this](detail::WaitList::Lock& lock) { wake_queue_front(lock); }};
};

} // namespace corvantile::runtime
