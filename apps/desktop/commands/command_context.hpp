#pragma once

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
};

} // namespace corvantile::desktop
