#pragma once

#include <filesystem>
#include <system_error>

namespace corvantile::platform {

// Renames `from` to `to` without replacing a file that exists there (renameat2 with RENAME_NOREPLACE, or a
// plain rename on file systems that do not offer it). Fails with file_exists when `to` is taken, and with EXDEV
// across file systems.
[[nodiscard]] std::error_code rename_no_replace(std::filesystem::path const& from, std::filesystem::path const& to);

} // namespace corvantile::platform
