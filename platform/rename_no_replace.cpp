#include "platform/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace corvantile::platform {

std::error_code rename_no_replace(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    // A file system without RENAME_NOREPLACE: the target was found free just before.
    if ((errno == EINVAL || errno == ENOSYS) && ::rename(from.c_str(), to.c_str()) == 0) {
        return {};
    }
    return {errno, std::system_category()};
}

} // namespace corvantile::platform
