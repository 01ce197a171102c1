/*
 * Starts a core for each test and puts it behind the command host. SetUp fills a context, runs
 * core_init to completion, stores one handle for the tests and moves the other into the slot, then
 * binds the commands over the finished state. TearDown unbinds first and releases the state, slot
 * and core afterwards.
 */
#pragma once

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/persistence.hpp"
#include "tests/core/core_fixture.hpp"
#include "tests/desktop/desktop_commands_fixture.hpp"
#include "tests/support/run_async.hpp"

#include <chrono>
#include <optional>

namespace corvantile::test {

// The real dispatcher over a real core started on a sandboxed data folder.
class CoreCommandsFixture : public DesktopCommandsFixture
{
protected:
    // The context keeps a plain pointer to this pool, so the pool is declared before the core and
    // destroyed after it.
    runtime::BlockingPool blocking{storage::blocking_threads_for(storage::PoolLimits{})};
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::optional<core::Core> started; // the slot's core, for the tests' own calls

    void SetUp() override
    {
        auto context = core::CoreContext{};
        context.executor = runtime.executor();
        context.blocking_pool = &blocking;
        context.clock = &runtime::system_clock();
        // Reports no figure, so results do not depend on the machine's disk.
        context.free_space = [](std::filesystem::path const&) { return std::optional<std::uint64_t>{}; };
        context.secret_store = secrets;
        auto core = run(core::core_init(sandbox / "data", context));
        ASSERT_TRUE(core) << types::to_string(core.error());
        // Copied before the next line moves the core away.
        started = *core;
        slot = std::make_shared<desktop::CoreSlot>(std::move(*core));
        state = std::make_shared<desktop::AppState>(sandbox / "data", slot);
        bind(host());
    }

    void TearDown() override
    {
        host()->bind_commands(nullptr);
        state.reset();
        slot.reset();
        started.reset();
        DesktopCommandsFixture::TearDown();
    }

    // Valid only between a successful SetUp and TearDown, since it dereferences the optional.
    [[nodiscard]] core::Core const& core() const { return *started; }
    [[nodiscard]] storage::Persistence persistence() const { return core::CoreParts::of(core()).persistence; }

    template<class T>
    T run(boost::asio::awaitable<T> task)
    {
        return run_on(runtime.executor(), std::move(task), std::chrono::seconds(20));
    }
};

} // namespace corvantile::test
