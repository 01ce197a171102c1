#pragma once

#include "apps/desktop/commands/dispatcher.hpp"
#include "apps/desktop/state.hpp"
#include "tests/desktop/fake_host.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace corvantile::test {

// A dispatcher bound to a fake host, running on worker threads, over a state whose core slot is empty unless a
// test fills it. Tests that plug bodies in pass their own copy of the command table.
class DispatcherFixture : public ::testing::Test
{
protected:
    RuntimeThreads runtime;
    std::shared_ptr<desktop::CoreSlot> slot = std::make_shared<desktop::CoreSlot>(std::nullopt);
    std::shared_ptr<desktop::AppState> state = std::make_shared<desktop::AppState>("data", slot);
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();

    void bind(std::shared_ptr<desktop::CommandTable const> table = desktop::Dispatcher::default_table())
    {
        host->bind_commands(std::make_shared<desktop::Dispatcher>(
            runtime.executor(), desktop::CommandContext{state, host}, std::move(table)));
    }

    void TearDown() override { runtime.stop(); }
};

} // namespace corvantile::test
