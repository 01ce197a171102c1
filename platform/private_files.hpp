#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace corvantile::platform {

// Files and folders that only their owner may read: the data folder, the database, the web view's storage.
//
// RULES
//   A private folder is created with mode 0700 (missing parents with the usual umask), a private file with 0600.
//   restrict_to_owner() takes the group's and others' rights away from what an earlier version made with wider
//   modes and leaves the owner's own bits as they are. Symbolic links are not followed: their target is not ours.

// Creates `folder` (mode 0700) and its missing parents; an existing folder is left as it is.
[[nodiscard]] std::error_code create_private_folder(std::filesystem::path const& folder);

// Creates `file` empty with mode 0600 unless it exists; an existing file is left as it is.
[[nodiscard]] std::error_code create_private_file(std::filesystem::path const& file);

// The change restrict_to_owner() made: the path and its mode before, in octal ("0755").
struct ModeChange
{
    std::filesystem::path path;
    std::string old_mode;

    friend bool operator==(ModeChange const&, ModeChange const&) = default;
};

// Clears the group and other bits of `path`. None when it had none, does not exist, is a symbolic link or
// cannot be changed.
[[nodiscard]] std::optional<ModeChange> restrict_to_owner(std::filesystem::path const& path);

// "a (was 0755), b (was 0644)": the changes as one log line shows them.
[[nodiscard]] std::string describe(std::vector<ModeChange> const& changes);

} // namespace corvantile::platform
