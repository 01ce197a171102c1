#include "core/storage/atomic_file.hpp"

#include "types/uuid.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

namespace corvantile::storage {
namespace {

types::CoreError last_system_error()
{
    return types::CoreError::io(std::error_code{errno, std::system_category()});
}

// Closes on every path out; close() errors that matter are checked by the caller first.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) noexcept
        : fd_{fd}
    {}
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    FileDescriptor(FileDescriptor&&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }

    // close() may report a delayed write error (e.g. on network file systems): it must be looked at.
    [[nodiscard]] bool close() noexcept
    {
        auto const fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::filesystem::path temporary_path_for(std::filesystem::path const& path)
{
    // The last twelve hexadecimal digits of a version-4 identifier are all random.
    auto const random = types::uuid_to_string(types::new_uuid_v4()).substr(24);
    auto name = "." + path.filename().string() + "." + random + std::string{TemporaryFileSuffix};
    return path.parent_path() / name;
}

types::Result<void> write_temporary(std::filesystem::path const& temporary, std::string_view bytes, FileAccess access)
{
    auto const create_mode = access == FileAccess::OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
    auto file = FileDescriptor{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode)};
    if (!file.valid()) {
        return last_system_error();
    }
    // The umask may have taken more than asked for; a secret's mode must be exactly owner read and write.
    auto const complete = (access != FileAccess::OwnerOnly || ::fchmod(file.get(), S_IRUSR | S_IWUSR) == 0) &&
                          write_all(file.get(), bytes) && ::fsync(file.get()) == 0 && file.close();
    if (!complete) {
        auto error = last_system_error();
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

types::Result<void> sync_folder(std::filesystem::path const& folder)
{
    auto dir = FileDescriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!dir.valid() || ::fsync(dir.get()) != 0) {
        return last_system_error();
    }
    return {};
}

} // namespace

types::Result<std::string> read_whole_file(std::filesystem::path const& path)
{
    auto file = FileDescriptor{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!file.valid()) {
        return last_system_error();
    }
    auto content = std::string{};
    auto buffer = std::array<char, 16 * 1024>{};
    while (true) {
        auto const got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_system_error();
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

types::Result<void>
replace_file_atomically(std::filesystem::path const& path, std::string_view bytes, FileAccess access)
{
    auto const folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path{"."};
    auto const temporary = temporary_path_for(path);
    if (auto written = write_temporary(temporary, bytes, access); !written) {
        return written;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        auto error = last_system_error();
        ::unlink(temporary.c_str());
        return error;
    }
    return sync_folder(folder);
}

} // namespace corvantile::storage
