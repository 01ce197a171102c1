#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace corvantile::runtime::detail {

// WaitList: the suspended coroutines of one primitive (lock, semaphore, channel, manual clock).
//
// MODEL
//   The owner keeps its state behind a std::mutex and hands the same mutex to its WaitList. `wait()` first
//   calls the owner's `try_take` under that mutex; when it succeeds the wait completes at once, otherwise the
//   caller is queued in arrival order. The owner wakes waiters when its state changes, holding its mutex through
//   a WaitList::Lock. Whoever removes a waiter from the queue under the mutex decides its outcome: a wake gives
//   success, a cancellation gives operation_aborted, and the loser of that race finds nothing to do.
//
//   Completions never run inline: they are posted to the waiter's own executor, which is also where Asio
//   delivers its cancellation requests (coroutines are spawned on strands), so clearing the cancellation slot
//   there cannot race an emission. They are posted only after the mutex is released: an executor that is shut
//   down destroys a posted completion at once, and with it the waiting coroutine, whose destructors may take
//   the same mutex (a broadcast receiver leaving its channel).
//
// Thread safety: `wait()` may be called from any thread; every other member requires the owner's mutex.
class WaitList
{
public:
    using Tag = std::uint64_t;
    using Handler = boost::asio::any_completion_handler<void(boost::system::error_code)>;

    // The owner's mutex, held. The waiters woken under it are completed when it is released.
    class [[nodiscard]] Lock
    {
    public:
        explicit Lock(WaitList& list)
            : held_(list.mutex_)
        {}
        Lock(Lock const&) = delete;
        Lock& operator=(Lock const&) = delete;
        Lock(Lock&&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock();

    private:
        friend class WaitList;
        struct Wake
        {
            Handler handler;
            boost::asio::any_io_executor executor;
            boost::system::error_code ec;
        };

        std::unique_lock<std::mutex> held_;
        std::vector<Wake> woken_;
    };

    // `after_cancel` runs under the owner's mutex after a cancelled waiter has left the queue, for owners whose
    // queue front decides who may proceed.
    explicit WaitList(std::mutex& state_mutex, std::function<void(Lock&)> after_cancel = {}) noexcept
        : mutex_(state_mutex)
        , after_cancel_(std::move(after_cancel))
    {}
    WaitList(WaitList const&) = delete;
    WaitList& operator=(WaitList const&) = delete;
    WaitList(WaitList&&) = delete;
    WaitList& operator=(WaitList&&) = delete;
    ~WaitList();

    // Completes with success when `try_take()` holds (checked under the owner's mutex), or later when woken;
    // with operation_aborted when the awaiting coroutine is cancelled first. `tag` is the owner's label for
    // this waiter (a reader or writer, a deadline).
    template<class TryTake>
    boost::asio::awaitable<boost::system::error_code> wait(Tag tag, TryTake try_take)
    {
        {
            // Fast path: an uncontended wait returns without suspending the coroutine.
            std::lock_guard lock(mutex_);
            if (try_take()) {
                co_return boost::system::error_code{};
            }
        }
        auto token = boost::asio::as_tuple(boost::asio::use_awaitable);
        auto [ec] = co_await boost::asio::async_initiate<decltype(token), void(boost::system::error_code)>(
            [this, tag, &try_take](auto handler) {
                boost::asio::any_io_executor executor = boost::asio::get_associated_executor(handler);
                std::unique_lock lock(mutex_);
                if (try_take()) {
                    lock.unlock();
                    complete(Handler{std::move(handler)}, executor, {});
                    return;
                }
                enqueue(tag, Handler{std::move(handler)}, std::move(executor));
            },
            token);
        co_return ec;
    }

    // The members below require the owner's mutex.
    [[nodiscard]] bool empty() const noexcept { return waiters_.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return waiters_.size(); }
    [[nodiscard]] Tag front_tag() const noexcept { return waiters_.front().tag; }
    void wake_front(Lock& lock);
    void wake_all(Lock& lock);

    // Wakes every waiter whose tag satisfies `pred`, in ascending tag order (ties in arrival order).
    template<class Pred>
    std::size_t wake_if(Lock& lock, Pred pred)
    {
        std::deque<Waiter> chosen;
        std::deque<Waiter> kept;
        for (auto& waiter : waiters_) {
            if (pred(waiter.tag)) {
                chosen.push_back(std::move(waiter));
            } else {
                kept.push_back(std::move(waiter));
            }
        }
        waiters_.swap(kept);
        wake_in_tag_order(lock, chosen);
        return chosen.size();
    }

private:
    struct Waiter
    {
        Tag tag;
        std::uint64_t id;
        Handler handler;
        boost::asio::any_io_executor executor; // where the waiter resumes

        Waiter(Tag t, std::uint64_t i, Handler h, boost::asio::any_io_executor e) noexcept;
        Waiter(Waiter&&) noexcept = default;
        // Not defaulted: the move assignment of Boost 1.81's any_completion_handler wraps the source handler in
        // itself again and again until the stack overflows (deque::erase in the middle assigns).
        Waiter& operator=(Waiter&& other) noexcept;
        Waiter(Waiter const&) = delete;
        Waiter& operator=(Waiter const&) = delete;
        ~Waiter() = default;
    };

    void enqueue(Tag tag, Handler handler, boost::asio::any_io_executor executor);
    static void wake_in_tag_order(Lock& lock, std::deque<Waiter>& waiters);
    static void wake(Lock& lock, Waiter& waiter, boost::system::error_code ec);
    void cancel(std::uint64_t id);
    static void complete(Handler handler, boost::asio::any_io_executor const& executor, boost::system::error_code ec);

    std::mutex& mutex_;
    std::function<void(Lock&)> after_cancel_;
    std::deque<Waiter> waiters_;
    std::uint64_t next_id_ = 0;
};

} // namespace corvantile::runtime::detail
