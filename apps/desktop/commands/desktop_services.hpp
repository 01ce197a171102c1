#pragma once

#include "core/core.hpp"
#include "platform/desktop/desktop_actions.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <system_error>

namespace corvantile::desktop {

// Whether the core is running a download at this moment.
using RunningCheck = std::function<boost::asio::awaitable<bool>(core::Core core, types::Uuid id)>;

// Asks the core (Core::is_download_running).
[[nodiscard]] boost::asio::awaitable<bool> running_in_core(core::Core core, types::Uuid id);

// Writes the autostart entry (true) or removes it (false).
using StartOnBoot = std::function<std::error_code(bool enabled)>;

// What the desktop and file commands use besides the core.
struct DesktopServices
{
    // None: the process's own (platform::system_desktop_actions()).
    std::shared_ptr<platform::DesktopActions> actions{};
    RunningCheck download_running = running_in_core;
    // Follows the setting start_on_boot whenever an update changes it. None: nothing is written (the program
    // without a window, tests).
    StartOnBoot start_on_boot{};
};

// The actions a command uses: the services' own, else the process's.
[[nodiscard]] std::shared_ptr<platform::DesktopActions> desktop_actions(DesktopServices const& services);

} // namespace corvantile::desktop
