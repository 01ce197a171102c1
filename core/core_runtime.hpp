#pragma once

// CoreRuntime: the threads a program runs its core on: an io_context run by one worker per core (at least two)
// and the blocking pool for SQLite and file work. Destroying it stops the workers, then joins the pool;
// coroutines still suspended end with it.
//
// Thread safety: executor(), blocking() and core_context() may be called from any thread.

#include "core/core_context.hpp"
#include "core/runtime/blocking_pool.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>

namespace corvantile::core {

class CoreRuntime
{
public:
    CoreRuntime();
    CoreRuntime(CoreRuntime const&) = delete;
    CoreRuntime& operator=(CoreRuntime const&) = delete;
    CoreRuntime(CoreRuntime&&) = delete;
    CoreRuntime& operator=(CoreRuntime&&) = delete;
    ~CoreRuntime();

    [[nodiscard]] boost::asio::any_io_executor executor();
    [[nodiscard]] runtime::BlockingPool& blocking();

    // What a core on this runtime needs, as the program gives it: the system clock and time zone, and the
    // desktop's secret service unless `secrets` is given.
    [[nodiscard]] CoreContext core_context(std::shared_ptr<storage::SecretStore> secrets = {});

private:
    struct Workers;
    std::unique_ptr<Workers> workers_;
};

} // namespace corvantile::core
