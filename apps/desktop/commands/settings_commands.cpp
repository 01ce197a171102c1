/*
 * Reads and replaces the settings record through the core and passes a changed start_on_boot flag
 * on to the desktop. get_settings serializes the core's current record. update_settings reads the
 * old flag, saves the new record and only then touches the autostart entry, so a failed save
 * leaves that entry alone.
 */
#include "apps/desktop/commands/settings_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "core/log/log.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "types/settings_json.hpp"

namespace corvantile::desktop {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::commands"};

} // namespace

boost::asio::awaitable<CommandResult<Answer>> get_settings(CommandContext const& context, NoArgs /*args*/)
{
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    auto const settings = co_await lease->core().get_settings();
    auto text = types::settings_to_json(settings);
    if (!text) {
        co_return core_failure(types::CoreError::Serialization{text.error().message});
    }
    co_return Answer{std::move(*text)};
}

boost::asio::awaitable<CommandResult<Answer>> update_settings(CommandContext const& context, UpdateSettingsArgs args)
{
    CV_LOG_INFO(LogTarget, "update_settings called with default_segments={}", args.settings.default_segments);
    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    // Updates run one at a time (command_table.cpp), so the setting before is the one this update replaces.
    auto const was_on = (co_await lease->core().get_settings()).start_on_boot;
    // Read here because the next step moves the settings into the core.
    auto const on = args.settings.start_on_boot;
    if (auto updated = co_await lease->core().update_settings(std::move(args.settings)); !updated) {
        co_return core_failure(updated.error());
    }
    // The callback may be unset, and an unchanged flag needs no write.
    if (on != was_on && context.desktop.start_on_boot) {
        // The callback is captured by reference, so `context` must stay alive until the awaited
        // write below has finished.
        auto write = [&start_on_boot = context.desktop.start_on_boot, on] { return start_on_boot(on); };
        // A failed write is only logged: the new settings are already saved, so the command still
        // succeeds.
        if (auto const error = co_await runtime::blocking(*lease->core().blocking_pool(), write)) {
            CV_LOG_WARN(LogTarget, "Failed to {} the autostart entry: {}", on ? "write" : "remove", error.message());
        }
    }
    co_return null_answer();
}

} // namespace corvantile::desktop
