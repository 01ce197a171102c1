/*
 * Supplies the parts a core is started with and a way to run its coroutines from the test thread.
 * The context points at this fixture's pool and executor, so a core made from it must be gone
 * before the fixture is.
 */
#pragma once

#include "core/core.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/persistence.hpp"
#include "tests/core/core_fixture.hpp"
#include "tests/desktop/fake_host.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace corvantile::test {

// A data folder in a sandbox and a runtime on worker threads, for tests that start a real core.
class ShellFixture : public ::testing::Test
{
protected:
    RuntimeThreads runtime;
    runtime::BlockingPool blocking{storage::blocking_threads_for(storage::PoolLimits{})};
    Sandbox sandbox;
    // Must stay below sandbox, since members are initialised in the order of declaration.
    std::filesystem::path data_dir = sandbox / "data";
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();

    // Two contexts from one test share the same pool and secret store.
    [[nodiscard]] core::CoreContext context()
    {
        auto result = core::CoreContext{};
        result.executor = runtime.executor();
        result.blocking_pool = &blocking;
        result.clock = &runtime::system_clock();
        // Reports the free space as unknown for every path, whatever the machine's disk holds.
        result.free_space = [](std::filesystem::path const&) { return std::optional<std::uint64_t>{}; };
        result.secret_store = secrets;
        return result;
    }

    template<class T>
    T run(boost::asio::awaitable<T> task)
    {
        return run_on(runtime.executor(), std::move(task), std::chrono::seconds(20));
    }

    // Some tests have already stopped the runtime in their body, so this may be the second call.
    void TearDown() override { runtime.stop(); }
};

} // namespace corvantile::test
