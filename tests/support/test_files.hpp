#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvantile::test {

// Pseudo-random bytes, the same for the same seed: a file whose bytes lost, repeated or moved never match.
[[nodiscard]] std::string random_bytes(std::size_t size, std::uint32_t seed = 1);

// The whole file; throws when it cannot be read.
[[nodiscard]] std::string read_file(std::filesystem::path const& path);
// Writes the file whole, making its folder when missing.
void write_file(std::filesystem::path const& path, std::string const& bytes);

} // namespace corvantile::test
