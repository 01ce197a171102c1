#pragma once

#include "apps/desktop/commands/desktop_services.hpp"
#include "apps/desktop/commands/dispatcher.hpp"
#include "apps/desktop/host/host.hpp"
#include "apps/desktop/state.hpp"
#include "core/core.hpp"
#include "core/core_context.hpp"
#include "types/core_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>

namespace corvantile::desktop {

// Steps of start-up that belong to others; each runs at its fixed place in start_shell().
struct ShellStartHooks
{
    // Starts the core's background tasks (queue advance, scheduler). Runs after the event forwarder has
    // subscribed, so their first events reach the page.
    std::function<void(core::Core const&)> start_core_tasks = [](core::Core const& core) { core.start_tasks(); };
    // Starts the browser integration server right after the event forwarder, waiting for its bind; the commands
    // then know how its start went. The program always does; tests of the rest of start-up leave it off, since it
    // binds the port of the settings.
    bool browser_server = false;
    // What the commands use of the desktop (its actions, the autostart entry).
    DesktopServices desktop{};
};

struct RunningShell
{
    std::shared_ptr<AppState> state;
    std::shared_ptr<Dispatcher> dispatcher;
};

// The shell's start-up, in this order: start the core on `data_dir`; subscribe the event forwarder and start
// it on the runtime; start the browser integration server when asked to; start the core's background tasks; bind the
// dispatcher to `host`. A core that cannot start is logged ("Failed to initialize Corvantile Downloader: {}") and its
// error returned; nothing else is started then.
[[nodiscard]] boost::asio::awaitable<types::Result<RunningShell>> start_shell(std::filesystem::path data_dir,
                                                                              core::CoreContext context,
                                                                              std::shared_ptr<host::Host> host,
                                                                              ShellStartHooks hooks = {});

// The shell's end, before the runtime stops: the core's background tasks end, and with them their copies of the
// core, so that the core (and its hold on the data folder) goes with the last handle.
[[nodiscard]] boost::asio::awaitable<void> stop_shell(RunningShell const& shell);

} // namespace corvantile::desktop
