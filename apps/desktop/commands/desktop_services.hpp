#pragma once

#include "core/core.hpp"
#include "platform/desktop/desktop_actions.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace corvantile::desktop {

// Whether the core is running a download at this moment.
using RunningCheck = std::function<boost::asio::awaitable<bool>(core::Core core, types::Uuid id)>;

// Asks the core (Core::is_download_running).
[[nodiscard]] boost::asio::awaitable<bool> running_in_core(core::Core core, types::Uuid id);

// What the desktop and file commands use besides the core.
struct DesktopServices
{
    // None: the process's own (platform::system_desktop_actions()).
    std::shared_ptr<platform::DesktopActions> actions{};
    RunningCheck download_running = running_in_core;
};

// The actions a command uses: the services' own, else the process's.
[[nodiscard]] std::shared_ptr<platform::DesktopActions> desktop_actions(DesktopServices const& services);

} // namespace corvantile::desktop
