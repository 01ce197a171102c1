#pragma once

#include "apps/desktop/commands/dispatcher.hpp"
#include "apps/desktop/state.hpp"
#include "tests/desktop/fake_desktop_platform.hpp"
#include "tests/desktop/fake_host.hpp"
#include "tests/support/sandbox.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvantile::test {

// The real dispatcher with the desktop and file commands' bodies, over recording desktop actions, a sandbox
// for the files they touch, and a state whose core slot is empty unless a test fills it.
class DesktopCommandsFixture : public ::testing::Test
{
protected:
    RuntimeThreads runtime;
    Sandbox sandbox;
    FakeDesktop desktop;
    std::shared_ptr<desktop::CoreSlot> slot = std::make_shared<desktop::CoreSlot>(std::nullopt);
    std::shared_ptr<desktop::AppState> state = std::make_shared<desktop::AppState>(sandbox / "data", slot);

    void SetUp() override { bind(host_); }

    void TearDown() override
    {
        host_->bind_commands(nullptr);
        runtime.stop();
    }

    // Binds a dispatcher whose context names `host` as the application, after `adjust` has had its say.
    template<class Host>
    void bind(std::shared_ptr<Host> const& host, std::function<void(desktop::CommandContext&)> const& adjust = {})
    {
        auto context = desktop::CommandContext{state, host};
        context.desktop.actions = desktop.actions;
        if (adjust) {
            adjust(context);
        }
        host->bind_commands(std::make_shared<desktop::Dispatcher>(runtime.executor(), std::move(context)));
    }

    desktop::host::CommandReply call(std::string_view name, nlohmann::json const& args)
    {
        return host_->call(name, args.dump());
    }

    [[nodiscard]] std::shared_ptr<FakeHost> const& host() const noexcept { return host_; }

private:
    std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
};

inline desktop::host::CommandReply null_reply()
{
    return desktop::host::success_reply("null");
}

} // namespace corvantile::test
