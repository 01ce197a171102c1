#pragma once

#include "platform/atomic_file.hpp"
#include "types/core_error.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace corvantile::storage {

// Whole-file reads, and the stored files' atomic replacement (platform/atomic_file.hpp) with its errors as
// CoreError.
//
// Thread safety: free functions; see platform/atomic_file.hpp for two replacements of one target.

// Makes `path` hold exactly `bytes` (platform::replace_file_atomically). The folder must exist. Errors are `Io`
// with the system's text; the target then keeps its old content, except when flushing the folder after the
// rename fails.
[[nodiscard]] types::Result<void> replace_file_atomically(std::filesystem::path const& path,
                                                          std::string_view bytes,
                                                          platform::FileAccess access = platform::FileAccess::Default);

// The whole content of the file at `path`; `Io` with the system's text when it cannot be opened or read (a
// folder among them).
[[nodiscard]] types::Result<std::string> read_whole_file(std::filesystem::path const& path);

} // namespace corvantile::storage
