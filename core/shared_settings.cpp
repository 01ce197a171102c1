/*
 * Both methods reach the live copy through lock_, but update() takes it only after the store has
 * succeeded, so readers keep getting the old settings while a slow store runs.
 */
#include "core/shared_settings.hpp"

#include <utility>

namespace corvantile::core {

boost::asio::awaitable<types::Settings> SharedSettings::get()
{
    auto const guard = co_await lock_.read();
    co_return value_;
}

boost::asio::awaitable<types::Result<void>> SharedSettings::update(types::Settings settings, Store const& store)
{
    auto const serialised = co_await update_mutex_.lock();
    if (auto stored = co_await store(settings); !stored) {
        co_return stored;
    }
    auto const guard = co_await lock_.write();
    value_ = std::move(settings);
    co_return types::Result<void>{};
}

} // namespace corvantile::core
