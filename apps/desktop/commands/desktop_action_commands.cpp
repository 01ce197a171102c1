/*
 * Passes paths and finishing actions to the desktop actions of the context, or to the process's
 * own when it has none. The path commands differ in what they do beforehand: show_in_folder may
 * fall back to the parent, open_folder may create the folder, and open_file goes straight on.
 * Results are turned into answers by bare or wrapped.
 */
#include "apps/desktop/commands/desktop_action_commands.hpp"

#include "apps/desktop/commands/path_exists.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvantile::desktop {

namespace {

namespace fs = std::filesystem;

// Keeps the desktop's own message as the whole error text, without a prefix.
CommandResult<Answer> bare(platform::ActionResult const& result)
{
    if (!result) {
        return CommandError{result.error().message};
    }
    return null_answer();
}

// A finishing action's failure, as "Failed to sleep: {}" and its kin.
CommandResult<Answer> wrapped(platform::ActionResult const& result, std::string_view what)
{
    if (!result) {
        return CommandError{fmt::format("Failed to {}: {}", what, result.error().message)};
    }
    return null_answer();
}

// The status is taken without following links, so a link to a file does not count as a file, and a
// failed query counts as no file.
bool is_file(fs::path const& path)
{
    auto error = std::error_code{};
    auto const status = fs::symlink_status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status) && !fs::is_symlink(status);
}

} // namespace

boost::asio::awaitable<CommandResult<Answer>> show_in_folder(CommandContext const& context, PathArgs args)
{
    auto target = fs::path{args.path};
    if (!path_exists(target)) {
        auto parent = target.parent_path();
        // Goes up one level only. With "/d/a/x.zip" gone, "/d/a" is shown if it exists; a bare
        // "x.zip" has an empty parent and gives the error.
        if (parent.empty() || !path_exists(parent)) {
            co_return CommandError{fmt::format("Path does not exist: {}", args.path)};
        }
        target = std::move(parent);
    }
    auto const actions = desktop_actions(context.desktop);
    co_return bare(co_await actions->show_item(std::move(target)));
}

boost::asio::awaitable<CommandResult<Answer>> open_folder(CommandContext const& context, PathArgs args)
{
    auto const path = fs::path{args.path};
    if (!path_exists(path)) {
        auto error = std::error_code{};
        // Creates missing parents too; the error code form keeps a failure from being thrown.
        fs::create_directories(path, error);
        if (error) {
            co_return CommandError{fmt::format("Failed to create directory: {}", error.message())};
        }
    }
    auto target = path;
    // "/d/x.zip" opens "/d", while a bare "x.zip" has no parent to open and is passed on as it is.
    if (is_file(path) && !path.parent_path().empty()) {
        target = path.parent_path();
    }
    auto const actions = desktop_actions(context.desktop);
    co_return bare(co_await actions->open_path(std::move(target)));
}

boost::asio::awaitable<CommandResult<Answer>> open_file(CommandContext const& context, PathArgs args)
{
    auto const actions = desktop_actions(context.desktop);
    co_return bare(co_await actions->open_path(args.path));
}

boost::asio::awaitable<CommandResult<Answer>> execute_post_action(CommandContext const& context,
                                                                  ExecutePostActionArgs args)
{
    auto const& action = args.action;
    if (action == "none" || action == "notify") {
        co_return null_answer(); // the page shows the notification itself
    }
    // Fetched only after the actions that need nothing from the desktop have returned.
    auto const actions = desktop_actions(context.desktop);
    if (action == "sleep") {
        co_return wrapped(co_await actions->suspend(), "sleep");
    }
    if (action == "shutdown") {
        co_return wrapped(co_await actions->schedule_power_off(), "shutdown");
    }
    if (action == "hibernate") {
        co_return wrapped(co_await actions->hibernate(), "hibernate");
    }
    if (action == "run_command") {
        if (!args.command) {
            co_return CommandError{"No command provided"};
        }
        // A plain call without co_await, unlike the power actions above.
        co_return wrapped(actions->run_shell_command(*args.command), "run command");
    }
    // Words are compared exactly, so "Sleep" ends here as well.
    co_return CommandError{fmt::format("Unknown action: {}", action)};
}

} // namespace corvantile::desktop
