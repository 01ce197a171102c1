#pragma once

#include "core/runtime/async_mutex.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "types/settings.hpp"

namespace corvantile::core {

// The settings in force: readers copy under the read lock; updates are serialised so the stored row and the
// live copy always come from the same call.
struct SharedSettings
{
    explicit SharedSettings(types::Settings initial)
        : value(std::move(initial))
    {}

    mutable runtime::AsyncRwLock lock;
    types::Settings value; // guarded by lock
    runtime::AsyncMutex update_mutex;
};

} // namespace corvantile::core
