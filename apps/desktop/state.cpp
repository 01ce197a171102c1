#include "apps/desktop/state.hpp"

#include <utility>

namespace corvantile::desktop {

AppState::AppState(std::filesystem::path data_dir, std::shared_ptr<CoreSlot> core)
    : data_dir_(std::move(data_dir))
    , core_(std::move(core))
{}

boost::asio::awaitable<types::Result<std::shared_ptr<AppState>>> AppState::create(std::filesystem::path data_dir,
                                                                                  core::CoreContext context)
{
    auto started = co_await core::core_init(data_dir, std::move(context));
    if (!started) {
        co_return started.error();
    }
    auto slot = std::make_shared<CoreSlot>(std::move(*started));
    co_return std::make_shared<AppState>(std::move(data_dir), std::move(slot));
}

} // namespace corvantile::desktop
