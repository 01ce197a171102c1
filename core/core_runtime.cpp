/*
 * Owns the threads a core runs on and builds the context that points to them. That context holds
 * plain pointers into this object, so the runtime must outlive each core built from it.
 */
#include "core/core_runtime.hpp"

#include "core/runtime/clock.hpp"
#include "core/storage/persistence.hpp"
#include "core/storage/secret_store.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <thread>
#include <vector>

namespace corvantile::core {

// Members are destroyed in reverse order, so the io_context and the coroutines it still holds go
// before the pool.
struct CoreRuntime::Workers
{
    runtime::BlockingPool blocking{storage::blocking_threads_for(storage::PoolLimits{})};
    boost::asio::io_context io;
    // Without this guard run() would return as soon as no work is pending, ending the workers
    // early.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::vector<std::thread> threads;
};

CoreRuntime::CoreRuntime()
    : workers_(std::make_unique<Workers>())
{
    // hardware_concurrency() may answer 0 when unknown: 0 or 1 gives 2 workers, 8 gives 8.
    auto const count = std::max(2U, std::thread::hardware_concurrency());
    for (auto i = 0U; i < count; ++i) {
        workers_->threads.emplace_back([workers = workers_.get()] { workers->io.run(); });
    }
}

CoreRuntime::~CoreRuntime()
{
    workers_->work.reset();
    // Pending timers or sockets would keep run() going even without the guard, so it is stopped
    // outright.
    workers_->io.stop();
    for (auto& thread : workers_->threads) {
        thread.join();
    }
    workers_->blocking.join();
}

boost::asio::any_io_executor CoreRuntime::executor()
{
    return workers_->io.get_executor();
}

runtime::BlockingPool& CoreRuntime::blocking()
{
    return workers_->blocking;
}

CoreContext CoreRuntime::core_context(std::shared_ptr<storage::SecretStore> secrets)
{
    auto context = CoreContext{};
    context.executor = executor();
    context.blocking_pool = &workers_->blocking;
    context.clock = &runtime::system_clock();
    context.secret_store = secrets ? std::move(secrets) : std::make_shared<storage::LibsecretStore>();
    return context;
}

} // namespace corvantile::core
