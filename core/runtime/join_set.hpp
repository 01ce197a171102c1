#pragma once

#include "core/runtime/join_error.hpp"
#include "core/runtime/wait_list.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/result.hpp>
#include <boost/system/system_error.hpp>

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace corvantile::runtime {

template<class T>
using JoinResult = boost::system::result<T, JoinError>;

// JoinSet<T>: a group of spawned coroutines whose results are collected as they finish.
//
// MODEL
//   spawn() starts a coroutine on its own strand of the set's executor. join_next() yields the result of the
//   next task to finish, in completion order, or nothing once the set is empty. A task that throws, or that is
//   aborted and lets the cancellation escape, yields a JoinError. Destroying the set aborts the tasks still
//   running; they finish on their own afterwards and their results are dropped.
//
// Thread safety: the set may be used from any thread, but join_next() by one coroutine at a time.
template<class T>
class JoinSet
{
    static_assert(std::is_void_v<T> || std::is_default_constructible_v<T>,
                  "co_spawn needs a default-constructible result type");

    // co_spawn may run a task inline up to its first suspension when the caller already runs on the executor; the
    // caller may hold a lock the task takes, so a task only starts once spawn() has returned.
    static boost::asio::awaitable<T> started_later(boost::asio::awaitable<T> task)
    {
        co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
        co_return co_await std::move(task);
    }

public:
    explicit JoinSet(boost::asio::any_io_executor executor)
        : executor_(std::move(executor))
        , state_(std::make_shared<State>())
    {}
    JoinSet(JoinSet const&) = delete;
    JoinSet& operator=(JoinSet const&) = delete;
    JoinSet(JoinSet&&) = delete;
    JoinSet& operator=(JoinSet&&) = delete;
    ~JoinSet() { abort_all(); }

    void spawn(boost::asio::awaitable<T> task) { spawn_on(boost::asio::make_strand(executor_), std::move(task)); }

    // spawn() on a given strand, for a task whose I/O objects already live there.
    void spawn_on(boost::asio::strand<boost::asio::any_io_executor> strand, boost::asio::awaitable<T> task)
    {
        auto signal = std::make_shared<boost::asio::cancellation_signal>();
        std::uint64_t id = 0;
        {
            std::lock_guard lock(state_->mutex);
            id = state_->next_id++;
            state_->running.emplace(id, Running{strand, signal});
        }
        auto on_done = [state = state_, id, signal]<class... V>(std::exception_ptr error, V&&... value) {
            state->finish(id, error ? JoinResult<T>{error_of(error)} : JoinResult<T>{std::forward<V>(value)...});
        };
        boost::asio::co_spawn(strand, started_later(std::move(task)),
                              boost::asio::bind_cancellation_slot(signal->slot(), on_done));
    }

    // The next finished task's result, or nothing when no task is left. Throws
    // boost::system::system_error(operation_aborted) when the awaiting coroutine is cancelled.
    boost::asio::awaitable<std::optional<JoinResult<T>>> join_next()
    {
        std::optional<JoinResult<T>> result;
        bool empty = false;
        auto const take = [this, &result, &empty] {
            if (!state_->finished.empty()) {
                result.emplace(std::move(state_->finished.front()));
                state_->finished.pop_front();
                return true;
            }
            empty = state_->running.empty();
            return empty;
        };
        while (!result && !empty) {
            if (auto const ec = co_await state_->waiters.wait(0, take)) {
                throw boost::system::system_error(ec);
            }
            if (!result && !empty) {
                std::lock_guard lock(state_->mutex);
                take();
            }
        }
        co_return result;
    }

    // Requests cancellation of every running task; each still reports its end through join_next().
    void abort_all()
    {
        std::lock_guard lock(state_->mutex);
        for (auto const& [id, task] : state_->running) {
            boost::asio::post(task.strand,
                              [signal = task.signal] { signal->emit(boost::asio::cancellation_type::terminal); });
        }
    }

    // Drops the results held for finished tasks, for a set whose tasks report nothing worth joining.
    void discard_finished()
    {
        std::lock_guard lock(state_->mutex);
        state_->finished.clear();
    }

    // Tasks not yet joined: running ones and finished ones whose result is still held.
    [[nodiscard]] std::size_t size() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->running.size() + state_->finished.size();
    }
    [[nodiscard]] bool empty() const { return size() == 0; }

private:
    struct Running
    {
        boost::asio::strand<boost::asio::any_io_executor> strand;
        std::shared_ptr<boost::asio::cancellation_signal> signal;
    };

    struct State
    {
        std::mutex mutex;
        std::map<std::uint64_t, Running> running;
        std::deque<JoinResult<T>> finished;
        std::uint64_t next_id = 0;
        detail::WaitList waiters{mutex};

        void finish(std::uint64_t id, JoinResult<T> result)
        {
            auto lock = detail::WaitList::Lock{waiters};
            running.erase(id);
            finished.push_back(std::move(result));
            if (!waiters.empty()) {
                waiters.wake_front(lock);
            }
        }
    };

    boost::asio::any_io_executor executor_;
    std::shared_ptr<State> state_;
};

} // namespace corvantile::runtime
