#include "apps/desktop/commands/desktop_services.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<bool> running_in_core(core::Core core, types::Uuid id)
{
    if (!core.hls_jobs) {
        co_return false;
    }
    auto const guard = co_await core.hls_jobs->lock.read();
    co_return core.hls_jobs->jobs.contains(id);
}

std::shared_ptr<platform::DesktopActions> desktop_actions(DesktopServices const& services)
{
    return services.actions ? services.actions : platform::system_desktop_actions();
}

} // namespace corvantile::desktop
