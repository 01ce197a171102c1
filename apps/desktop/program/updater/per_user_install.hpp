#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::updater {

// PerUserInstall: where a per-user install keeps this program, and what a restart runs.
//
// MODEL
//   A per-user install runs its program as <root>/versions/<version>/bin/corvantile-downloader, and
//   <root>/current links to the version that an update made current, which may be newer than the one running.
//
// RULES
//   A restart of a program run from a per-user install runs <root>/current/bin/corvantile-downloader, resolved
//   when it is executed, so an installed update starts; any other program runs itself again.
//
// Thread safety: free functions.

// The install root of the program at `program` (its real path), or none when it is no per-user install.
[[nodiscard]] std::optional<std::filesystem::path> install_root_of(std::filesystem::path const& program);

// The program a restart runs when the running one is at `program`.
[[nodiscard]] std::filesystem::path restart_program(std::filesystem::path const& program);

// Replaces this process with the restart program of the running one (/proc/self/exe), passing `arguments`
// (argv[0] first) and the environment as they are. Answers only when the exec failed, with its reason.
[[nodiscard]] std::string exec_restart(std::vector<std::string> arguments);

} // namespace corvantile::updater
