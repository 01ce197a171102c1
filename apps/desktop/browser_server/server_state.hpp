#pragma once

#include "apps/desktop/host/host.hpp"
#include "core/core.hpp"

#include <memory>

namespace corvantile::desktop::browser {

// ServerState: what every route of the browser integration server works with, shared by all requests.
//
// It never changes while the server runs, so routes read it without a lock; `core` is a copy of the one Core
// handle, whose parts keep their own locks.
//
// Thread safety: immutable after construction.
struct ServerState
{
    std::weak_ptr<host::Host> app; // the window host, for events and windows; gone when the host shuts down
    core::Core core;
};

} // namespace corvantile::desktop::browser
