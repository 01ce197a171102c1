#pragma once

#include <sys/types.h>

#include <filesystem>

namespace corvantile::test {

// The permission bits of a file or folder itself (a link is not followed); a path that cannot be read fails the test.
[[nodiscard]] mode_t mode_of(std::filesystem::path const& path);

// The umask of a usual desktop session for one test, under which plainly created folders are 0755 and files 0644.
class UsualUmask
{
public:
    UsualUmask();
    UsualUmask(UsualUmask const&) = delete;
    UsualUmask& operator=(UsualUmask const&) = delete;
    UsualUmask(UsualUmask&&) = delete;
    UsualUmask& operator=(UsualUmask&&) = delete;
    ~UsualUmask();

private:
    mode_t saved_;
};

} // namespace corvantile::test
