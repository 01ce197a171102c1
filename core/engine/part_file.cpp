/*
 * Keeps one segment's bytes in a file reached through a raw descriptor, and builds the name and
 * path that file goes by. open() hands the descriptor to a PartFile, its sole owner until a move
 * passes it on or it is closed; -1 marks an object that owns nothing. Reads of the length,
 * truncation, writes and syncs all act on that descriptor, and a failed system call comes back as
 * an Io error made from errno.
 */
#include "core/engine/part_file.hpp"

#include <fmt/core.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace corvantile::engine {

namespace {

// Has to run straight after the failed call, as a later library call may overwrite errno.
types::CoreError last_system_error()
{
    return types::CoreError::io(std::error_code{errno, std::system_category()});
}

} // namespace

std::string part_file_name(types::Uuid const& download_id, std::uint32_t index)
{
    return fmt::format("{}_segment_{}.part", download_id, index);
}

std::filesystem::path
part_file_path(std::filesystem::path const& scratch_dir, types::Uuid const& download_id, std::uint32_t index)
{
    return scratch_dir / part_file_name(download_id, index);
}

types::Result<PartFile> PartFile::open(std::filesystem::path const& path)
{
    // Downloads share a scratch folder, and each merge removes it once it is empty: a part file opened just then
    // finds its folder gone and creates it again. A few rounds, as another merge may remove it once more between.
    auto constexpr FolderAttempts = 3;
    for (auto attempt = 1;; ++attempt) {
        int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            return PartFile{fd};
        }
        // Only a missing folder earns another round. With the folder gone, attempt 1 fails, the
        // folder is created and attempt 2 opens the file; ENOENT on attempt 3 is returned.
        if (errno != ENOENT || attempt == FolderAttempts) {
            return last_system_error();
        }
        std::error_code created;
        // The outcome is not looked at: if the folder still is not there, the next ::open fails
        // and supplies the error.
        std::filesystem::create_directories(path.parent_path(), created);
    }
}

PartFile::PartFile(PartFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{}

PartFile& PartFile::operator=(PartFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PartFile::~PartFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

types::Result<std::uint64_t> PartFile::length() const
{
    struct stat info
    {};
    if (::fstat(fd_, &info) != 0) {
        return last_system_error();
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// A length past the present end extends the file with zeros, which length() then counts as well.
types::Result<void> PartFile::truncate(std::uint64_t length)
{
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        return last_system_error();
    }
    return {};
}

types::Result<void> PartFile::write_at(std::uint64_t position, std::span<std::byte const> bytes)
{
    // pwrite may take fewer bytes than asked. If 100 bytes go to position 1000 and 60 are taken,
    // the next round writes 40 at 1060.
    while (!bytes.empty()) {
        auto const written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(position));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_system_error();
        }
        // Without this exit, a write that takes nothing would repeat forever.
        if (written == 0) {
            return types::CoreError{types::CoreError::Io{"failed to write whole buffer", {}}};
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        position += static_cast<std::uint64_t>(written);
    }
    return {};
}

types::Result<void> PartFile::sync()
{
    if (::fsync(fd_) != 0) {
        return last_system_error();
    }
    return {};
}

std::optional<std::uint64_t> file_length(std::filesystem::path const& path) noexcept
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

} // namespace corvantile::engine
