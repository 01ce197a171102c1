#pragma once

#include "apps/desktop/command_result.hpp"
#include "platform/rename_no_replace.hpp"

#include <filesystem>
#include <functional>
#include <system_error>

namespace corvantile::desktop {

using platform::rename_no_replace;

using RenameFile = std::function<std::error_code(std::filesystem::path const& from, std::filesystem::path const& to)>;

// Moves the file `source` (which exists) to `target`, whose folder exists.
//
// A different file at `target` is never replaced: "A different file already exists: {}" (the same file reached
// by another path is no move at all and succeeds). When the rename fails, for one because `target` is on
// another file system, the file is copied and the source deleted; a copy that fails leaves no partial file
// behind, and a source that cannot be deleted leaves the copy in place. Either failure answers
// "Failed to move file: {}" with the system's text.
//
// `rename` is a parameter so that tests can make it fail as it does across file systems.
[[nodiscard]] CommandResult<void> move_file(std::filesystem::path const& source,
                                            std::filesystem::path const& target,
                                            RenameFile const& rename = rename_no_replace);

} // namespace corvantile::desktop
