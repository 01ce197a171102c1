#pragma once

#include "apps/desktop/browser_server/server_status.hpp"
#include "apps/desktop/commands/desktop_services.hpp"
#include "apps/desktop/host/host.hpp"
#include "apps/desktop/state.hpp"

#include <memory>

namespace corvantile::desktop {

// What a command receives besides its JSON arguments.
struct CommandContext
{
    std::shared_ptr<AppState> state;
    // The application: its window and events. Weak, because the host keeps the dispatcher that keeps this.
    std::weak_ptr<host::Host> app;
    // The desktop actions and the running-download check of the desktop and file commands, and the autostart entry
    // of the settings command.
    DesktopServices desktop{};
    // How the browser integration server's start went; none when the shell did not start it.
    std::shared_ptr<browser::ServerStatus const> browser_server{};
};

} // namespace corvantile::desktop
