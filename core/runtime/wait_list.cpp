/*
 * Parks suspended coroutines as type-erased handlers and later completes them with an error code.
 * Waking or cancelling moves a handler into the caller's Lock, whose destructor posts it once the
 * mutex is free. Cancellation looks its waiter up by id, because positions in the queue shift.
 */
#include "core/runtime/wait_list.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

#include <algorithm>
#include <vector>

namespace corvantile::runtime::detail {

namespace asio = boost::asio;

WaitList::Lock::~Lock()
{
    // Unlocked by hand because held_ would otherwise be released only after this body, leaving the
    // loop to post under the mutex.
    held_.unlock();
    for (auto& wake : woken_) {
        complete(std::move(wake.handler), wake.executor, wake.ec);
    }
}

WaitList::Waiter::Waiter(Tag t, std::uint64_t i, Handler h, asio::any_io_executor e) noexcept
    : tag(t)
    , id(i)
    , handler(std::move(h))
    , executor(std::move(e))
{}

WaitList::Waiter& WaitList::Waiter::operator=(Waiter&& other) noexcept
{
    tag = other.tag;
    id = other.id;
    // Move construction plus swap bypasses the handler's own move assignment; the old handler dies
    // with the temporary.
    Handler{std::move(other.handler)}.swap(handler);
    executor = std::move(other.executor);
    return *this;
}

WaitList::~WaitList()
{
    // Coroutines still queued are resumed with an error instead of staying suspended.
    for (auto& waiter : waiters_) {
        complete(std::move(waiter.handler), waiter.executor, asio::error::operation_aborted);
    }
}

void WaitList::enqueue(Tag tag, Handler handler, asio::any_io_executor executor)
{
    auto const id = next_id_++;
    // The slot is fetched before the handler is moved away. Its callback captures the id, not a
    // pointer, since queue elements can move.
    if (auto slot = handler.get_cancellation_slot(); slot.is_connected()) {
        slot.assign([this, id](asio::cancellation_type) { cancel(id); });
    }
    waiters_.emplace_back(tag, id, std::move(handler), std::move(executor));
}

void WaitList::cancel(std::uint64_t id)
{
    auto lock = Lock{*this};
    auto const it = std::find_if(waiters_.begin(), waiters_.end(), [id](Waiter const& w) { return w.id == id; });
    if (it == waiters_.end()) {
        return; // already woken; its completion is on its way
    }
    // Must precede the erase, which destroys the element the handler is moved out of.
    wake(lock, *it, asio::error::operation_aborted);
    waiters_.erase(it);
    if (after_cancel_) {
        // Waiters woken by the callback join the same Lock and are posted after the cancelled one.
        after_cancel_(lock);
    }
}

void WaitList::wake(Lock& lock, Waiter& waiter, boost::system::error_code ec)
{
    lock.woken_.push_back(Lock::Wake{std::move(waiter.handler), std::move(waiter.executor), ec});
}

void WaitList::wake_front(Lock& lock)
{
    // Needs a non-empty queue; callers check empty() under the same lock.
    wake(lock, waiters_.front(), {});
    waiters_.pop_front();
}

void WaitList::wake_all(Lock& lock)
{
    lock.woken_.reserve(lock.woken_.size() + waiters_.size());
    for (auto& waiter : waiters_) {
        wake(lock, waiter, {});
    }
    waiters_.clear();
}

namespace {

// The posted completion of one waiter. Move-only on purpose: any_completion_handler would otherwise be wrapped
// again, not copied, by anything that tries to copy the function object.
struct Completion
{
    WaitList::Handler handler;
    boost::system::error_code ec;

    Completion(WaitList::Handler h, boost::system::error_code e) noexcept
        : handler(std::move(h))
        , ec(e)
    {}
    Completion(Completion&&) noexcept = default;
    Completion& operator=(Completion&&) = delete; // see WaitList::Waiter
    Completion(Completion const&) = delete;
    Completion& operator=(Completion const&) = delete;
    ~Completion() = default;

    void operator()()
    {
        // Drops the callback that points at the list, so a later emission on this slot no longer
        // reaches cancel().
        handler.get_cancellation_slot().clear();
        std::move(handler)(ec);
    }
};

} // namespace

void WaitList::complete(Handler handler, asio::any_io_executor const& executor, boost::system::error_code ec)
{
    // The tracked preference asks the executor to count outstanding work, so that its context does
    // not run dry before the completion.
    asio::post(asio::prefer(executor, asio::execution::outstanding_work.tracked), Completion{std::move(handler), ec});
}

void WaitList::wake_in_tag_order(Lock& lock, std::deque<Waiter>& waiters)
{
    std::vector<Waiter*> order;
    order.reserve(waiters.size());
    for (auto& waiter : waiters) {
        order.push_back(&waiter);
    }
    // Sorting pointers leaves the waiters in place, and stability keeps ties in queue order: tags
    // 7, 3, 7 wake as 3, first 7, second 7.
    std::stable_sort(order.begin(), order.end(), [](Waiter const* a, Waiter const* b) { return a->tag < b->tag; });
    for (auto* waiter : order) {
        wake(lock, *waiter, {});
    }
}

} // namespace corvantile::runtime::detail
