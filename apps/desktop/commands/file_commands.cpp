/*
 * Checks, deletes and moves files on behalf of the page, consulting the core about which file
 * belongs to which download. Deleting asks the core first and touches the disk only after the
 * lease is released. Moving runs in three stages: load the record under a lease, move the file
 * without one, then take a new lease to store the folder. A failure at one stage ends the command,
 * so later stages never run.
 */
#include "apps/desktop/commands/file_commands.hpp"

#include "apps/desktop/commands/core_access.hpp"
#include "apps/desktop/commands/file_move.hpp"
#include "apps/desktop/commands/identifier.hpp"
#include "apps/desktop/commands/path_exists.hpp"
#include "core/core.hpp"
#include "core/runtime/blocking_pool.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace corvantile::desktop {

namespace {

namespace fs = std::filesystem;

// The file-system half of a move: the source must exist, the destination folder is made when missing.
CommandResult<void> move_into(fs::path const& source, fs::path const& destination, fs::path const& target)
{
    // Checked before the folder is created, so a missing source leaves no new empty folder behind.
    if (!path_exists(source)) {
        return CommandError{fmt::format("Source file not found: {}", source.string())};
    }
    if (!path_exists(destination)) {
        auto error = std::error_code{};
        fs::create_directories(destination, error);
        if (error) {
            return CommandError{fmt::format("Failed to create destination directory: {}", error.message())};
        }
    }
    return move_file(source, target);
}

} // namespace

boost::asio::awaitable<CommandResult<Answer>> file_exists(CommandContext const& /*context*/, PathArgs args)
{
    co_return boolean_answer(path_exists(args.path));
}

boost::asio::awaitable<CommandResult<Answer>> delete_file_only(CommandContext const& context, PathArgs args)
{
    {
        auto lease = co_await get_core(*context.state);
        if (!lease) {
            co_return lease.error();
        }
        // A failed lookup and a plain "no" are different outcomes: the first reports the core's
        // error, the second the refusal with the path.
        auto const owned = co_await lease->core().is_download_file(args.path);
        if (!owned) {
            co_return core_failure(owned.error());
        }
        if (!*owned) {
            co_return CommandError{fmt::format("{}{}", NotADownloadFileMessage, args.path)};
        }
    }
    // A file already gone counts as deleted, so repeating the command still answers null.
    if (!path_exists(args.path)) {
        co_return null_answer();
    }
    // unlink(), not std::filesystem::remove(), which would take an empty folder along.
    if (::unlink(args.path.c_str()) != 0) {
        co_return CommandError{std::error_code(errno, std::system_category()).message()};
    }
    co_return null_answer();
}

boost::asio::awaitable<CommandResult<Answer>> move_download_file(CommandContext const& context,
                                                                 MoveDownloadFileArgs args)
{
    auto const id = read_identifier(args.id);
    if (!id) {
        co_return id.error();
    }
    // Both are declared outside the block because they outlive the lease: the core is copied out
    // of it, and the copy serves the running check and the blocking pool below.
    auto core = std::optional<core::Core>{};
    auto download = CommandResult<types::Download>{};
    {
        auto lease = co_await get_core(*context.state);
        if (!lease) {
            co_return lease.error();
        }
        core = lease->core();
        download = co_await load_download(*core, *id);
    }
    if (!download) {
        co_return download.error();
    }
    // The check is an optional hook; when none is set, the move goes ahead without asking.
    if (context.desktop.download_running) {
        auto const running = co_await context.desktop.download_running(*core, *id);
        if (running) {
            co_return CommandError{std::string{RunningDownloadMessage}};
        }
    }

    auto const destination = fs::path{args.new_destination};
    if (auto checked = core::check_destination_folder(destination); !checked) {
        co_return core_failure(checked.error());
    }
    // The closure owns copies of its paths, as it may run on another thread. With folder /a, file
    // f.zip and new folder /b, it moves /a/f.zip to /b/f.zip.
    auto work = [source = download->destination / download->filename, destination,
                 target = destination / download->filename] { return move_into(source, destination, target); };
    auto moved = CommandResult<void>{};
    // Without a pool the move runs right here and holds up this thread until it is done.
    if (auto* const pool = core->blocking_pool(); pool != nullptr) {
        moved = co_await runtime::blocking(*pool, std::move(work)); // a copy across file systems may take long
    } else {
        moved = work();
    }
    if (!moved) {
        co_return moved.error();
    }

    auto lease = co_await get_core(*context.state);
    if (!lease) {
        co_return lease.error();
    }
    // Stored only after the move succeeded, so a failed move leaves the record pointing at the old
    // folder.
    if (auto saved = co_await lease->core().set_download_destination(*id, args.new_destination); !saved) {
        co_return core_failure(saved.error());
    }
    co_return null_answer();
}

} // namespace corvantile::desktop
