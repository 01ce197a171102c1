#pragma once

#include "apps/desktop/program/updater/update_error.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::updater {

// StagedInstall: puts a verified release package into a per-user install and switches `current` to it.
//
// MODEL
//   The install root ($XDG_DATA_HOME/corvantile-downloader) holds versions/<version>/ for each installed version
//   and the symlink `current` to the one that runs. A package is a gzip tarball of one version's tree, with the
//   program at bin/corvantile-downloader.
//
// RULES
//   tar runs with an argument vector, never through a shell. Its members are listed before anything is
//   unpacked; an absolute member or one with a ".." step refuses the package. The tree is unpacked into a fresh
//   versions/<version>.staging-XXXXXX, and the program in it must print the expected version. The staging
//   folder is then renamed to versions/<version>, and a new symlink is renamed over `current`: the one atomic
//   step. Any failure before that step removes what the install made, so the root is left exactly as it was.
//   A root without versions/ is no per-user install and is refused, as is a version already installed.
//
// Thread safety: one install at a time per root; the functions keep no state.

struct StagedInstallSettings
{
    std::filesystem::path root;
    std::string search_path; // where tar is found (text in the form of PATH)
    // The command that makes the unpacked program print its version; argv[0] is relative to the version's folder.
    std::vector<std::string> version_command{"bin/corvantile-downloader", "--version"};
};

// Installs `package` (already verified) as `version` and makes it current; gives the new version's folder.
[[nodiscard]] UpdateResult<std::filesystem::path>
install_package(StagedInstallSettings const& settings, std::filesystem::path const& package, std::string_view version);

} // namespace corvantile::updater
