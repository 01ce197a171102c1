#pragma once

#include "core/runtime/wait_list.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace corvantile::runtime {

// A receiver fell behind by more than the channel's capacity; `skipped` events are lost to it.
struct BroadcastLagged
{
    std::uint64_t skipped;
    friend bool operator==(BroadcastLagged const&, BroadcastLagged const&) = default;
};

// Every sender is gone and the receiver has drained what the channel still held.
struct BroadcastClosed
{
    friend bool operator==(BroadcastClosed const&, BroadcastClosed const&) = default;
};

template<class T>
using BroadcastReceived = std::variant<T, BroadcastLagged, BroadcastClosed>;

namespace detail {

template<class T>
struct BroadcastState
{
    explicit BroadcastState(std::size_t capacity)
        : ring(capacity)
    {}

    std::mutex mutex;
    std::vector<std::optional<T>> ring; // event number n lives at ring[n % capacity]
    std::uint64_t next_number = 0;      // number of the next event sent
    std::size_t senders = 1;
    std::size_t receivers = 0;
    WaitList waiters{mutex};

    [[nodiscard]] std::uint64_t oldest_held() const noexcept
    {
        return next_number > ring.size() ? next_number - ring.size() : 0;
    }
};

} // namespace detail

template<class T>
class BroadcastReceiver;

// Broadcast<T>: the sending end of a fixed-capacity broadcast channel; copying it adds a sender.
//
// MODEL
//   Events are numbered as they are sent and kept in a ring of `capacity` slots. Each receiver has a cursor:
//   it sees every event sent after it subscribed, in order. A receiver whose cursor has fallen out of the ring
//   is told once how many events it lost (BroadcastLagged) and continues from the oldest event still held.
//   Sending never waits: with no receiver the event is dropped and send() returns 0. When the last sender is
//   gone, receivers drain what is held and then see BroadcastClosed.
//
// Thread safety: senders and receivers may be used from any thread; one receiver by one coroutine at a time.
template<class T>
class Broadcast // NOLINT(cppcoreguidelines-special-member-functions): operator= by value is both assignments
{
public:
    explicit Broadcast(std::size_t capacity)
        : state_(std::make_shared<detail::BroadcastState<T>>(capacity))
    {}
    // A sender of no channel (for holders that are assigned later); sending on it reaches nobody.
    Broadcast() noexcept = default;
    Broadcast(Broadcast const& other) noexcept
        : state_(other.state_)
    {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    Broadcast(Broadcast&& other) noexcept = default;
    Broadcast& operator=(Broadcast other) noexcept
    {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Broadcast()
    {
        if (!state_) {
            return;
        }
        auto lock = detail::WaitList::Lock{state_->waiters};
        if (--state_->senders == 0) {
            state_->waiters.wake_all(lock);
        }
    }

    // Returns how many receivers will see the event; 0 means it was dropped.
    std::size_t send(T event) const
    {
        if (!state_) {
            return 0;
        }
        auto lock = detail::WaitList::Lock{state_->waiters};
        auto& state = *state_;
        if (state.receivers == 0) {
            return 0;
        }
        state.ring[state.next_number % state.ring.size()] = std::move(event);
        ++state.next_number;
        state.waiters.wake_all(lock);
        return state.receivers;
    }

    [[nodiscard]] BroadcastReceiver<T> subscribe() const { return BroadcastReceiver<T>{state_}; }

    [[nodiscard]] std::size_t receiver_count() const
    {
        if (!state_) {
            return 0;
        }
        std::lock_guard lock(state_->mutex);
        return state_->receivers;
    }

private:
    std::shared_ptr<detail::BroadcastState<T>> state_;
};

// The receiving end of a Broadcast<T>, made by Broadcast<T>::subscribe().
template<class T>
class BroadcastReceiver
{
public:
    BroadcastReceiver(BroadcastReceiver&& other) noexcept = default;
    BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept = default;
    BroadcastReceiver(BroadcastReceiver const&) = delete;
    BroadcastReceiver& operator=(BroadcastReceiver const&) = delete;
    ~BroadcastReceiver()
    {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            --state_->receivers;
        }
    }

    // The next event, a lag report or closed. Throws boost::system::system_error(operation_aborted) when the
    // awaiting coroutine is cancelled.
    boost::asio::awaitable<BroadcastReceived<T>> recv()
    {
        std::optional<BroadcastReceived<T>> received;
        auto const ec = co_await state_->waiters.wait(0, [this, &received] {
            received = try_take_locked();
            return received.has_value();
        });
        if (ec) {
            throw boost::system::system_error(ec);
        }
        if (!received) {
            // Woken by a send or by the last sender leaving; both leave something to take.
            std::lock_guard lock(state_->mutex);
            received = try_take_locked();
        }
        co_return std::move(*received);
    }

    // True when the receiver has fallen out of the ring: its next recv() reports a lag.
    [[nodiscard]] bool has_lagged() const
    {
        std::lock_guard lock(state_->mutex);
        return cursor_ < state_->oldest_held();
    }

    // recv() without waiting: nothing when no event is ready and senders remain.
    [[nodiscard]] std::optional<BroadcastReceived<T>> try_recv()
    {
        std::lock_guard lock(state_->mutex);
        return try_take_locked();
    }

private:
    friend class Broadcast<T>;
    explicit BroadcastReceiver(std::shared_ptr<detail::BroadcastState<T>> state)
        : state_(std::move(state))
    {
        std::lock_guard lock(state_->mutex);
        ++state_->receivers;
        cursor_ = state_->next_number;
    }

    std::optional<BroadcastReceived<T>> try_take_locked()
    {
        auto& state = *state_;
        if (auto const oldest = state.oldest_held(); cursor_ < oldest) {
            auto const skipped = oldest - cursor_;
            cursor_ = oldest;
            return BroadcastReceived<T>{BroadcastLagged{skipped}};
        }
        if (cursor_ < state.next_number) {
            auto const& slot = state.ring[cursor_ % state.ring.size()];
            ++cursor_;
            return BroadcastReceived<T>{std::in_place_index<0>, *slot};
        }
        if (state.senders == 0) {
            return BroadcastReceived<T>{BroadcastClosed{}};
        }
        return std::nullopt;
    }

    std::shared_ptr<detail::BroadcastState<T>> state_;
    std::uint64_t cursor_ = 0;
};

} // namespace corvantile::runtime
