#pragma once

#include "types/core_error.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace corvantile::storage {

// Whole-file reads, and replacing a file so that a crash, a full disk or a failed write never leaves it half-written.
//
// MODEL
//   The bytes go to a new file in the same folder, named ".<name>.<random>.tmp" (so it never ends in the
//   target's extension and folder readers that look for that extension pass it over). The file is flushed to
//   the disk, renamed over the target, and the folder is flushed so that the rename itself survives a power
//   cut. Readers see the old file whole until the rename and the new one whole after it. When anything fails
//   before the rename, the temporary file is removed and the target is untouched; a crash may leave a
//   temporary file behind, which nothing reads.
//
// Thread safety: free functions; two replacements of the same target at the same time each stay whole, and
// the later rename wins.

enum class FileAccess
{
    Default,   // read and write for everyone, less the process's umask, like a newly created file
    OwnerOnly, // exactly 0600: read and write for the owner alone (secrets)
};

// The suffix of the temporary files; never the extension of a file that is replaced this way.
inline auto constexpr TemporaryFileSuffix = std::string_view{".tmp"};

// Makes `path` hold exactly `bytes`. The folder must exist. Errors are `Io` with the system's text; the target
// then keeps its old content, except when flushing the folder after the rename fails (the new content is in
// place but may not survive a power cut).
[[nodiscard]] types::Result<void> replace_file_atomically(std::filesystem::path const& path,
                                                          std::string_view bytes,
                                                          FileAccess access = FileAccess::Default);

// The whole content of the file at `path`; `Io` with the system's text when it cannot be opened or read (a
// folder among them).
[[nodiscard]] types::Result<std::string> read_whole_file(std::filesystem::path const& path);

} // namespace corvantile::storage
