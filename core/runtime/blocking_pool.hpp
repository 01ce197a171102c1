#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvantile::runtime {

// BlockingPool: the threads that run blocking work (SQLite, file-system calls) off the runtime's workers.
//
// `co_await blocking(pool, fn)` runs `fn` on a pool thread and resumes the caller on its own executor with
// fn's result; an exception thrown by `fn` is rethrown in the caller.
//
// Shutdown order: join the pool before destroying an io_context whose coroutines use it. A job's thread posts
// its completion to the caller's context and may still be leaving that post when the completion has already
// run there.
//
// Thread safety: every member may be called from any thread.
class BlockingPool
{
public:
    explicit BlockingPool(std::size_t threads)
        : pool_(threads)
    {}
    BlockingPool(BlockingPool const&) = delete;
    BlockingPool& operator=(BlockingPool const&) = delete;
    BlockingPool(BlockingPool&&) = delete;
    BlockingPool& operator=(BlockingPool&&) = delete;
    ~BlockingPool() { join(); }

    [[nodiscard]] boost::asio::thread_pool::executor_type executor() noexcept { return pool_.get_executor(); }

    // Waits for the queued work to finish; later submissions are not run.
    void join()
    {
        pool_.stop();
        pool_.join();
    }

private:
    boost::asio::thread_pool pool_;
};

template<class Fn>
boost::asio::awaitable<std::invoke_result_t<Fn>> blocking(BlockingPool& pool, Fn fn)
{
    using Result = std::invoke_result_t<Fn>;
    using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
    auto initiate = [&pool, &fn](auto handler) {
        // The tracked executor keeps the caller's context running until the completion has run. It travels into
        // the completion itself, so the pool thread holds no reference to that context once it has posted.
        auto resume_on = boost::asio::get_associated_executor(handler);
        auto work = boost::asio::prefer(resume_on, boost::asio::execution::outstanding_work.tracked);
        auto job = [fn = std::move(fn), handler = std::move(handler), resume_on, work = std::move(work)]() mutable {
            std::exception_ptr error;
            std::optional<Value> value;
            try {
                if constexpr (std::is_void_v<Result>) {
                    fn();
                    value.emplace();
                } else {
                    value.emplace(fn());
                }
            } catch (...) {
                error = std::current_exception();
            }
            auto completion = [handler = std::move(handler), error, value = std::move(value),
                               work = std::move(work)]() mutable { std::move(handler)(error, std::move(value)); };
            boost::asio::post(std::move(resume_on), std::move(completion));
        };
        boost::asio::post(pool.executor(), std::move(job));
    };
    [[maybe_unused]] auto value = co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                                       void(std::exception_ptr, std::optional<Value>)>(
        std::move(initiate), boost::asio::use_awaitable);
    if constexpr (!std::is_void_v<Result>) {
        co_return std::move(*value);
    }
}

} // namespace corvantile::runtime
