/*
 * Reads permission bits, and swaps the process-wide umask for an object's lifetime.
 */
#include "tests/support/file_modes.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvantile::test {

mode_t mode_of(std::filesystem::path const& path)
{
    struct stat status
    {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    // Drops the file type but keeps setuid, setgid and sticky.
    return status.st_mode & 07777;
}

UsualUmask::UsualUmask()
    : saved_(::umask(022))
{}

UsualUmask::~UsualUmask()
{
    ::umask(saved_);
}

} // namespace corvantile::test
