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

class CoreSlot;

// A command's hold on the core: a copy of the handle and the slot's read lock, kept until release() or the
// lease's end. Nothing takes the write lock after start-up, so holding it never makes another command wait.
class CoreLease
{
public:
    [[nodiscard]] core::Core const& core() const noexcept { return core_; }

    // Lets go of the read lock before the lease ends; the copy of the handle stays usable.
    void release() noexcept { guard_.unlock(); }

private:
    friend class CoreSlot;

    CoreLease(std::shared_ptr<CoreSlot const> slot, runtime::AsyncRwLock::ReadGuard guard, core::Core core)
        : slot_(std::move(slot))
        , guard_(std::move(guard))
        , core_(std::move(core))
    {}

    std::shared_ptr<CoreSlot const> slot_; // keeps the lock alive for the guard
    runtime::AsyncRwLock::ReadGuard guard_;
    core::Core core_;
};

// CoreSlot: the one Core of the run behind an asynchronous read/write lock.
//
// It is filled when the state is made and never emptied or replaced while the program runs, so everything
// after start-up only reads it: commands hold a lease for the length of their core work, the event forwarder and
// the browser server take a copy of the handle. A slot without a core, or one cleared, exists only in tests.
//
// Thread safety: every member may be called from any thread.
class CoreSlot : public std::enable_shared_from_this<CoreSlot>
{
public:
    explicit CoreSlot(std::optional<core::Core> initial)
        : core_(std::move(initial))
    {}

    // A copy of the handle; none in a slot without a core.
    [[nodiscard]] boost::asio::awaitable<std::optional<core::Core>> core() const;
    // A lease on the core; none in a slot without a core. Only for a slot owned by a shared pointer.
    [[nodiscard]] boost::asio::awaitable<std::optional<CoreLease>> lease() const;
    // Takes the core out once every lease has ended; the slot then answers as one without a core.
    boost::asio::awaitable<void> clear();

private:
    mutable runtime::AsyncRwLock lock_;
    std::optional<core::Core> core_; // guarded by lock_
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
