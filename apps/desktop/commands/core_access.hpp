#pragma once

#include "apps/desktop/commands/command_result.hpp"
#include "apps/desktop/state.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string_view>

namespace corvantile::desktop {

inline auto constexpr CoreNotInitializedMessage = std::string_view{"Core not initialized"};

// A command's hold on the core: a copy of the handle and the slot's read lock, kept until release() or the
// lease's end. Nothing takes the write lock after start-up, so holding it never makes another command wait.
class CoreLease
{
public:
    CoreLease(std::shared_ptr<CoreSlot const> slot, runtime::AsyncRwLock::ReadGuard guard, core::Core core)
        : slot_(std::move(slot))
        , guard_(std::move(guard))
        , core_(std::move(core))
    {}

    [[nodiscard]] core::Core const& core() const noexcept { return core_; }

    // Lets go of the read lock before the lease ends; the copy of the handle stays usable.
    void release() noexcept { guard_.unlock(); }

private:
    std::shared_ptr<CoreSlot const> slot_; // keeps the lock alive for the guard
    runtime::AsyncRwLock::ReadGuard guard_;
    core::Core core_;
};

// The rule every command that needs the core follows: read-lock the slot; "Core not initialized" when it holds
// no core; otherwise a lease on a copy of the handle.
[[nodiscard]] boost::asio::awaitable<CommandResult<CoreLease>> get_core(AppState const& state);

// The stored record of download `id`; "Download not found: {}" without one.
[[nodiscard]] boost::asio::awaitable<CommandResult<types::Download>> load_download(core::Core const& core,
                                                                                   types::Uuid id);

// The identifier argument of a command and its lease on the core.
struct IdentifiedLease
{
    types::Uuid id;
    CoreLease lease;
};

// The road of the commands that take one identifier: the text read first (the core is not asked about one that
// does not read), then get_core().
[[nodiscard]] boost::asio::awaitable<CommandResult<IdentifiedLease>> get_core_for_id(AppState const& state,
                                                                                     std::string_view id_text);

} // namespace corvantile::desktop
