/*
 * Starts the core and shares it through a slot whose lock covers each access. Readers leave with a
 * copy of the handle, alone or in a lease that also keeps the read lock; clear() needs the write
 * lock and so waits for them.
 */
#include "apps/desktop/state.hpp"

#include <utility>

namespace corvantile::desktop {

boost::asio::awaitable<std::optional<core::Core>> CoreSlot::core() const
{
    auto const guard = co_await lock_.read();
    co_return core_;
}

boost::asio::awaitable<std::optional<CoreLease>> CoreSlot::lease() const
{
    auto guard = co_await lock_.read();
    if (!core_) {
        co_return std::nullopt;
    }
    // Moving the guard into the lease makes the read lock outlast this call.
    co_return CoreLease{shared_from_this(), std::move(guard), *core_};
}

boost::asio::awaitable<void> CoreSlot::clear()
{
    auto const guard = co_await lock_.write();
    core_.reset();
}

AppState::AppState(std::filesystem::path data_dir, std::shared_ptr<CoreSlot> core)
    : data_dir_(std::move(data_dir))
    , core_(std::move(core))
{}

boost::asio::awaitable<types::Result<std::shared_ptr<AppState>>> AppState::create(std::filesystem::path data_dir,
                                                                                  core::CoreContext context)
{
    // Passed without a move, as AppState takes the path below.
    auto started = co_await core::core_init(data_dir, std::move(context));
    if (!started) {
        co_return started.error();
    }
    auto slot = std::make_shared<CoreSlot>(std::move(*started));
    co_return std::make_shared<AppState>(std::move(data_dir), std::move(slot));
}

} // namespace corvantile::desktop
