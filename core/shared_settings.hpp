#pragma once

#include "core/runtime/async_mutex.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "types/core_error.hpp"
#include "types/settings.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>

namespace corvantile::core {

// SharedSettings: the settings in force.
//
// RULES
//   Readers get a copy under the read lock. Updates are serialised, and each stores its record before the live
//   copy changes, so the stored row and the live copy always come from the same call; a failed store changes
//   nothing.
//
// LOCK ORDER
//   The update's serialising lock comes first; the store runs under it, and the read-write lock is taken last,
//   only to swap the copy.
//
// Thread safety: every member may be called from any thread.
class SharedSettings
{
public:
    // Saves the record and applies what must follow it; runs inside the update's serialised section.
    using Store = std::function<boost::asio::awaitable<types::Result<void>>(types::Settings const&)>;

    explicit SharedSettings(types::Settings initial)
        : value_(std::move(initial))
    {}
    SharedSettings(SharedSettings const&) = delete;
    SharedSettings& operator=(SharedSettings const&) = delete;
    SharedSettings(SharedSettings&&) = delete;
    SharedSettings& operator=(SharedSettings&&) = delete;
    ~SharedSettings() = default;

    [[nodiscard]] boost::asio::awaitable<types::Settings> get();
    // Runs `store` for `settings`, one update at a time, and makes them the settings in force when it succeeds.
    boost::asio::awaitable<types::Result<void>> update(types::Settings settings, Store const& store);

private:
    runtime::AsyncRwLock lock_;
    types::Settings value_; // guarded by lock_
    runtime::AsyncMutex update_mutex_;
};

} // namespace corvantile::core
