/*
 * Takes an exclusive flock on a file in the data folder and keeps it for as long as the descriptor
 * stays open. acquire() opens the file, tries the lock without waiting, and then either records
 * this process id or reads the other holder's id for the refusal. A failure after opening closes
 * the descriptor; on success the object owns it, and a moved-from object holds -1 and closes
 * nothing.
 */
#include "core/storage/data_folder_lock.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvantile::storage {

namespace {

// An empty file or a failed read gives "unknown"; a reader can meet an empty file just after the
// holder took the lock and before it wrote its id.
std::string read_holder(int descriptor)
{
    auto text = std::string(32, '\0');
    auto const count = ::pread(descriptor, text.data(), text.size(), 0);
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
        text.pop_back();
    }
    return text.empty() ? std::string{"unknown"} : text;
}

// Empties the file first: 987 written over 12345 would otherwise leave old characters behind. A
// failed write costs the id in the message, not the lock.
void write_holder(int descriptor)
{
    auto const text = fmt::format("{}\n", ::getpid());
    if (::ftruncate(descriptor, 0) == 0) {
        [[maybe_unused]] auto const written = ::pwrite(descriptor, text.data(), text.size(), 0);
    }
}

} // namespace

types::Result<DataFolderLock> DataFolderLock::acquire(std::filesystem::path const& data_folder)
{
    auto file = data_folder / DataFolderLockFileName;
    // No O_TRUNC: the file may belong to a running holder, whose id must survive a refused
    // attempt.
    auto const descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return types::CoreError::io(std::error_code{errno, std::generic_category()});
    }
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because later calls such as close() may overwrite errno.
        auto const error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EWOULDBLOCK) {
            auto message = fmt::format("data folder {} is in use by another Corvantile Downloader (process {})",
                                       data_folder.string(), read_holder(descriptor));
            ::close(descriptor);
            return types::CoreError::Io{std::move(message),
                                        std::make_error_code(std::errc::resource_unavailable_try_again)};
        }
        ::close(descriptor);
        return types::CoreError::io(std::error_code{error, std::generic_category()});
    }
    write_holder(descriptor);
    return DataFolderLock{std::move(file), descriptor};
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : file_(std::move(other.file_))
    , descriptor_(std::exchange(other.descriptor_, -1))
{}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept
{
    if (this != &other) {
        // Drops the lock held so far before taking over the other one.
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        file_ = std::move(other.file_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

DataFolderLock::~DataFolderLock()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_); // closing the last descriptor of the open file drops the lock
    }
}

} // namespace corvantile::storage
