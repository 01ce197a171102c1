#pragma once

// Reading and writing the page's text files, once the file scope (file_scope.hpp) has allowed the path.
//
// RULES
//   A symbolic link as the last component is refused, never followed: a read opens with O_NOFOLLOW, a write
//   finds it before replacing (and a link put there afterwards is replaced by the rename, not written through).
//   A read takes a regular file of at most MaxTextFileBytes that is valid UTF-8.
//   A write replaces the file atomically (platform/atomic_file.hpp): a reader sees the old text or the new one,
//   never a part, and nothing is left behind when it fails. An existing target keeps its permission bits.
//   Failures are texts that name the path.
//
// Thread safety: the functions block on the file system; call them off the main thread. They share no state.

#include "apps/desktop/command_result.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvantile::desktop::host {

inline auto constexpr MaxTextFileBytes = std::uint64_t{64} * 1024 * 1024;

[[nodiscard]] CommandResult<std::string> read_text_file(std::filesystem::path const& path);

[[nodiscard]] CommandResult<void> write_text_file(std::filesystem::path const& path, std::string_view text);

} // namespace corvantile::desktop::host
