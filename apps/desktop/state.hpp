#pragma once

#include "core/core.hpp"
#include "core/core_context.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "types/core_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>

namespace corvantile::desktop {

// The core slot: the one Core of the run behind an asynchronous read/write lock.
//
// It is filled when the state is made and never emptied or replaced while the program runs, so everything
// after start-up only read-locks it: commands for the length of their core work, the event forwarder and the
// browser server only while they subscribe or copy the handle. A slot without a core exists only in tests.
//
// Thread safety: `core` is read under a read guard of `lock`.
struct CoreSlot
{
    explicit CoreSlot(std::optional<core::Core> initial)
        : core(std::move(initial))
    {}

    mutable runtime::AsyncRwLock lock;
    std::optional<core::Core> core; // guarded by lock
};

// AppState: the shell's state, shared by every command: the data folder and the core slot.
//
// Thread safety: immutable after construction; the slot keeps its own lock.
class AppState
{
public:
    AppState(std::filesystem::path data_dir, std::shared_ptr<CoreSlot> core);

    // Starts the core on `data_dir` and wraps it in a full slot; the core's error unchanged when it cannot start.
    [[nodiscard]] static boost::asio::awaitable<types::Result<std::shared_ptr<AppState>>>
    create(std::filesystem::path data_dir, core::CoreContext context);

    [[nodiscard]] std::filesystem::path const& data_dir() const noexcept { return data_dir_; }
    [[nodiscard]] std::shared_ptr<CoreSlot> const& core_slot() const noexcept { return core_; }

private:
    std::filesystem::path data_dir_;
    std::shared_ptr<CoreSlot> core_;
};

} // namespace corvantile::desktop
