#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvantile::test {

// Helpers for the tests of a per-user install: its trees, its programs and its packages.

// Everything under `root` that an install could change: each entry's kind, mode, and bytes or link target.
[[nodiscard]] std::string tree_fingerprint(std::filesystem::path const& root);

// A shell script at `path` with `body`, executable unless told otherwise.
void write_program(std::filesystem::path const& path,
                   std::string const& body,
                   std::filesystem::perms mode = std::filesystem::perms{0755});

// Runs tar from the test with `args`; throws when it fails.
void run_tar(std::vector<std::string> args, std::filesystem::path const& log);

} // namespace corvantile::test
