#include "core/storage/space_reserve.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace corvantile::storage {

void SpaceReserve::refill() noexcept
{
    if (held_.load()) {
        return;
    }
    int const fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // Blocks that are really allocated: a sparse file would give nothing back.
    auto const allocated = ::posix_fallocate(fd, 0, static_cast<off_t>(ReserveBytes)) == 0;
    ::close(fd);
    if (!allocated) {
        ::unlink(path_.c_str()); // a part of the room is no reserve, and the disk needs it now
        return;
    }
    held_.store(true);
}

bool SpaceReserve::release() noexcept
{
    held_.store(false);
    return ::unlink(path_.c_str()) == 0;
}

bool is_disk_full(types::CoreError const& error)
{
    auto const* database = error.get_if<types::CoreError::Database>();
    return database != nullptr && database->message == sqlite3_errstr(SQLITE_FULL);
}

} // namespace corvantile::storage
