#pragma once

// The program's runtime for one cv-bench command: an io_context run by one thread per core (at least two) and
// the blocking pool. Destroying it stops the workers; coroutines still suspended end with it.

#include "core/core.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/persistence.hpp"
#include "core/storage/secret_store.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace corvantile::bench {

class Runtime
{
public:
    Runtime()
    {
        auto const count = std::max(2U, std::thread::hardware_concurrency());
        for (auto i = 0U; i < count; ++i) {
            threads_.emplace_back([this] { io_.run(); });
        }
    }
    Runtime(Runtime const&) = delete;
    Runtime& operator=(Runtime const&) = delete;
    Runtime(Runtime&&) = delete;
    Runtime& operator=(Runtime&&) = delete;
    ~Runtime()
    {
        work_.reset();
        io_.stop();
        for (auto& thread : threads_) {
            thread.join();
        }
        blocking_.join();
    }

    [[nodiscard]] boost::asio::any_io_executor executor() { return io_.get_executor(); }
    [[nodiscard]] runtime::BlockingPool& blocking() { return blocking_; }

    // What a core on this runtime needs, as the program gives it; the desktop's secret service when `secrets`
    // is empty.
    [[nodiscard]] core::CoreContext core_context(std::shared_ptr<storage::SecretStore> secrets = {})
    {
        auto context = core::CoreContext{};
        context.executor = executor();
        context.blocking_pool = &blocking_;
        context.clock = &runtime::system_clock();
        context.secret_store = secrets ? std::move(secrets) : std::make_shared<storage::LibsecretStore>();
        return context;
    }

private:
    runtime::BlockingPool blocking_{storage::blocking_threads_for(storage::PoolLimits{})};
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
    std::vector<std::thread> threads_;
};

} // namespace corvantile::bench
