/*
 * Brings the desktop shell up around one core and ends it again. The state made first owns the
 * core's slot, which the event forwarder, browser server, task hook and dispatcher then share.
 * Once the core has started, a later step that finds nothing to work on is skipped and start-up
 * goes on.
 */
#include "apps/desktop/shell_start.hpp"

#include "apps/desktop/browser_server/browser_server.hpp"
#include "apps/desktop/event_forward.hpp"
#include "core/log/log.hpp"
#include "core/runtime/spawn.hpp"

#include <optional>
#include <utility>

namespace corvantile::desktop {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib"};

} // namespace

boost::asio::awaitable<types::Result<RunningShell>> start_shell(std::filesystem::path data_dir,
                                                                core::CoreContext context,
                                                                std::shared_ptr<host::Host> host,
                                                                ShellStartHooks hooks)
{
    // Copied before the context is moved into create(), since the forwarder and the dispatcher
    // need it afterwards.
    auto const executor = context.executor;
    auto state = co_await AppState::create(std::move(data_dir), std::move(context));
    if (!state) {
        CV_LOG_ERROR(LogTarget, "Failed to initialize Corvantile Downloader: {}", state.error());
        co_return state.error();
    }
    auto const& slot = (*state)->core_slot();
    if (auto receiver = co_await subscribe_core_events(*slot)) {
        runtime::spawn_detached(executor, forward_core_events(host, std::move(*receiver)), "core event forwarding");
    }
    // Stays null when the server is not asked for, and the commands receive that null pointer.
    auto server_status = std::shared_ptr<browser::ServerStatus>{};
    if (hooks.browser_server) {
        server_status = std::make_shared<browser::ServerStatus>();
        co_await browser::start_browser_server(host, slot, server_status);
    }
    if (hooks.start_core_tasks) {
        if (auto const core = co_await slot->core()) {
            hooks.start_core_tasks(*core);
        }
    }
    // *state is copied here because the returned RunningShell takes the original.
    auto dispatcher =
        std::make_shared<Dispatcher>(executor, CommandContext{*state, host, hooks.desktop, std::move(server_status)});
    host->bind_commands(dispatcher);
    CV_LOG_INFO(LogTarget, "Corvantile Downloader initialized successfully");
    co_return RunningShell{std::move(*state), std::move(dispatcher)};
}

boost::asio::awaitable<void> stop_shell(RunningShell const& shell)
{
    // This copy keeps the core alive until its tasks have stopped; the slot still holds its own
    // afterwards.
    auto const core = co_await shell.state->core_slot()->core();
    if (core) {
        co_await core->stop_tasks();
    }
}

} // namespace corvantile::desktop
