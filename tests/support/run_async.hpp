#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <stdexcept>

namespace corvantile::test {

// Runs one coroutine to its end on `io` (run by the calling thread) and returns its result; rethrows what it
// throws. Fails instead of hanging when the coroutine is still suspended after `limit`.
template<class T>
T run_async(boost::asio::io_context& io,
            boost::asio::awaitable<T> task,
            std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    auto result = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
    io.restart();
    auto const until = std::chrono::steady_clock::now() + limit;
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() >= until) {
            throw std::runtime_error("coroutine did not finish in time");
        }
        if (io.run_one_for(std::chrono::milliseconds(10)) == 0 && io.stopped()) {
            io.restart();
        }
    }
    return result.get();
}

// Spawns `task` on `executor`, whose context other threads run, and waits for its result; rethrows what it
// throws. Throws instead of hanging when it has not finished after `limit`.
template<class T, class Executor>
T run_on(Executor const& executor,
         boost::asio::awaitable<T> task,
         std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto result = boost::asio::co_spawn(executor, std::move(task), boost::asio::use_future);
    if (result.wait_for(limit) != std::future_status::ready) {
        throw std::runtime_error("coroutine did not finish in time");
    }
    return result.get();
}

} // namespace corvantile::test
