#pragma once

// The commands that look at, delete and move files: file_exists and delete_file_only work on one path alone;
// move_download_file moves a download's file and records its new folder.

#include "apps/desktop/command_result.hpp"
#include "apps/desktop/commands/command_args.hpp"
#include "apps/desktop/commands/command_context.hpp"

#include <boost/asio/awaitable.hpp>

namespace corvantile::desktop {

inline auto constexpr RunningDownloadMessage = std::string_view{"Cannot move a running download"};

[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> file_exists(CommandContext const& context, PathArgs args);

inline auto constexpr NotADownloadFileMessage = std::string_view{"Not the file of a download: "};

// Deletes the path as a file (a folder is an error); a path that does not exist is no error. Only the file of a
// stored download (Core::is_download_file) may be deleted: any other path is refused, with
// NotADownloadFileMessage and the path, before the file system is asked.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> delete_file_only(CommandContext const& context,
                                                                             PathArgs args);

// Moves the file of a download that is not running into `new_destination` (created when missing; a folder that
// core::check_destination_folder refuses fails the command before anything is read), then saves
// the record with that folder, exactly as passed, and announces it (DownloadUpdated). The core is taken twice,
// before and after the move, and no lock is held while the file moves; the record is read again after the move
// so that only its folder changes.
[[nodiscard]] boost::asio::awaitable<CommandResult<Answer>> move_download_file(CommandContext const& context,
                                                                               MoveDownloadFileArgs args);

} // namespace corvantile::desktop
