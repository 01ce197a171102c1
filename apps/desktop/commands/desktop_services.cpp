#include "apps/desktop/commands/desktop_services.hpp"
#include "core/core_parts.hpp"

namespace corvantile::desktop {

boost::asio::awaitable<bool> running_in_core(core::Core core, types::Uuid id)
{
    if (core.parts().streaming_jobs) {
        auto const streaming = co_await core.parts().streaming_jobs->contains(id);
        if (streaming) {
            co_return true;
        }
    }
    // A plain download counts as running until its task has ended, also while a cancelled one winds down.
    if (!core.parts().manager) {
        co_return false;
    }
    co_return co_await core.parts().manager->is_running(id);
}

std::shared_ptr<platform::DesktopActions> desktop_actions(DesktopServices const& services)
{
    return services.actions ? services.actions : platform::system_desktop_actions();
}

} // namespace corvantile::desktop
