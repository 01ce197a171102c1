#pragma once

#include "types/core_error.hpp"

#include <filesystem>
#include <string_view>

namespace corvantile::storage {

// The lock file every running core holds in its data folder.
inline auto constexpr DataFolderLockFileName = std::string_view{"corvantile-downloader.lock"};

// DataFolderLock: proof that this process alone runs a core on a data folder.
//
// MODEL
//   An exclusive flock on the lock file in the data folder, taken without waiting and held until the object goes.
//   The lock belongs to the open file, so a second holder is refused whether it is another process or this one,
//   and the operating system drops it when the process ends, however it ends: a stale file never blocks a start.
//   The file is opened close-on-exec, so programs the core starts do not inherit the lock. It holds the holder's
//   process id, for the refusal's message; the file itself stays in the folder.
//
// Thread safety: a plain value; acquire() does file-system work (run it on the blocking pool).
class DataFolderLock
{
public:
    // Locks `data_folder`, which must exist. Another holder: CoreError Io "data folder {} is in use by another
    // Corvantile Downloader (process {})"; a file that cannot be opened: Io with the system's text.
    [[nodiscard]] static types::Result<DataFolderLock> acquire(std::filesystem::path const& data_folder);

    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(DataFolderLock const&) = delete;
    DataFolderLock& operator=(DataFolderLock const&) = delete;
    ~DataFolderLock();

    [[nodiscard]] std::filesystem::path const& file() const noexcept { return file_; }

private:
    DataFolderLock(std::filesystem::path file, int descriptor) noexcept
        : file_(std::move(file))
        , descriptor_(descriptor)
    {}

    std::filesystem::path file_;
    int descriptor_ = -1;
};

} // namespace corvantile::storage
