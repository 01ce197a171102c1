#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvantile::platform {

// Replacing a file so that a crash, a full disk or a failed write never leaves it half-written.
//
// MODEL
//   The bytes go to a new file in the same folder, named ".<name>.<12 hex digits>.tmp" (so it never ends in the
//   target's extension and folder readers that look for that extension pass it over). The file is flushed to
//   the disk, renamed over the target, and the folder is flushed so that the rename itself survives a power
//   cut. Readers see the old file whole until the rename and the new one whole after it. When anything fails
//   before the rename, the temporary file is removed and the target is untouched; a crash may leave a
//   temporary file behind, which nothing reads.
//
// RULES
//   The rename replaces a symbolic link at the target with the new file; it never writes through the link.
//   With `refuse_symbolic_link` a link there is an error instead (ELOOP) and stays as it is.
//
// Thread safety: free functions; two replacements of the same target at the same time each stay whole, and
// the later rename wins.

enum class FileAccess
{
    Default,      // read and write for everyone, less the process's umask, like a newly created file
    OwnerOnly,    // exactly 0600: read and write for the owner alone (secrets)
    KeepExisting, // the permission bits of the file being replaced; Default when there is none
};

struct ReplaceRules
{
    FileAccess access = FileAccess::Default;
    bool refuse_symbolic_link = false;
};

// The suffix of the temporary files; never the extension of a file that is replaced this way.
inline auto constexpr TemporaryFileSuffix = std::string_view{".tmp"};

// Makes `path` hold exactly `bytes`. The folder must exist. On an error (the system's code) the target keeps
// its old content, except when flushing the folder after the rename fails (the new content is in place but may
// not survive a power cut).
[[nodiscard]] std::error_code
replace_file_atomically(std::filesystem::path const& path, std::string_view bytes, ReplaceRules rules = {});

} // namespace corvantile::platform
