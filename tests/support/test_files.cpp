/*
 * Generates repeatable test data and moves whole files between disk and memory. Both file
 * functions open in binary mode, so the bytes pass through without line-end translation.
 */
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace corvantile::test {

std::string random_bytes(std::size_t size, std::uint32_t seed)
{
    auto generator = std::mt19937_64{seed};
    auto bytes = std::string(size, '\0');
    // Each 64-bit draw yields eight bytes, lowest first whatever the machine's byte order. A size
    // of 10 takes two draws and uses two bytes of the second; a size of 0 draws nothing.
    for (auto i = std::size_t{0}; i < size; i += 8) {
        auto word = generator();
        for (auto j = i; j < std::min(size, i + 8); ++j) {
            bytes[j] = static_cast<char>(word & 0xFFU);
            word >>= 8U;
        }
    }
    return bytes;
}

std::string read_file(std::filesystem::path const& path)
{
    auto file = std::ifstream{path, std::ios::binary};
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // An empty file gives an empty string, not an error.
    return std::string{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

void write_file(std::filesystem::path const& path, std::string const& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    auto file = std::ofstream{path, std::ios::binary | std::ios::trunc};
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace corvantile::test
