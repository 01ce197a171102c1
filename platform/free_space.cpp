/*
 * Reports free volume space in bytes, multiplying the block count by the fragment size, both
 * widened to 64 bits first.
 */
#include "platform/free_space.hpp"

#include <sys/statvfs.h>

namespace corvantile::platform {

std::optional<std::uint64_t> free_space(std::filesystem::path const& path)
{
    struct statvfs volume
    {};
    if (::statvfs(path.c_str(), &volume) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize);
}

} // namespace corvantile::platform
