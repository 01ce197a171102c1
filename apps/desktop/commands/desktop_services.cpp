#include "apps/desktop/commands/desktop_services.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<bool> running_in_core(core::Core core, types::Uuid id)
{
    co_return co_await core.is_download_running(id);
}

std::shared_ptr<platform::DesktopActions> desktop_actions(DesktopServices const& services)
{
    return services.actions ? services.actions : platform::system_desktop_actions();
}

} // namespace corvantile::desktop
