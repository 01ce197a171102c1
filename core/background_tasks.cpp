/*
 * Runs long-lived coroutines in one join set and ends them together; a flag under the mutex
 * decides whether a new one still gets in.
 */
#include "core/background_tasks.hpp"

#include "core/runtime/spawn.hpp"

#include <exception>

namespace corvantile::core {

namespace {

boost::asio::awaitable<void> logging_failure(boost::asio::awaitable<void> task, std::string_view what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        runtime::log_task_failure(std::current_exception(), what);
    }
}

} // namespace

void BackgroundTasks::spawn(boost::asio::awaitable<void> task, std::string_view what)
{
    std::lock_guard const lock(mutex_);
    // Check and spawn share one lock with stop(), so no task can slip in after abort_all() and
    // keep the join loop waiting.
    if (!stopped_) {
        tasks_.spawn(logging_failure(std::move(task), what));
    }
}

boost::asio::awaitable<void> BackgroundTasks::stop()
{
    {
        std::lock_guard const lock(mutex_);
        stopped_ = true;
        tasks_.abort_all();
    }
    while (co_await tasks_.join_next()) {
    }
}

} // namespace corvantile::core
