#include "platform/atomic_file.hpp"

#include "platform/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

namespace corvantile::platform {
namespace {

std::error_code last_system_error()
{
    return {errno, std::system_category()};
}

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
    static thread_local auto generator = std::mt19937_64{std::random_device{}()};
    auto random = std::array<char, 16>{};
    auto const forty_eight_bits = generator() & 0xFFFF'FFFF'FFFFU;
    std::snprintf(random.data(), random.size(), "%012llx", static_cast<unsigned long long>(forty_eight_bits));
    auto name = "." + path.filename().string() + "." + random.data() + std::string{TemporaryFileSuffix};
    return path.parent_path() / name;
}

// Sets the new file's permission bits where the umask must not decide them. A secret's mode must be exactly
// 0600; an existing file's bits are kept where the file system can hold them (some cannot, e.g. FAT).
bool set_mode(int fd, FileAccess access, std::optional<struct stat> const& existing)
{
    switch (access) {
    case FileAccess::OwnerOnly:
        return ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    case FileAccess::KeepExisting:
        if (existing && !S_ISLNK(existing->st_mode)) {
            static_cast<void>(::fchmod(fd, existing->st_mode & 07777));
        }
        return true;
    case FileAccess::Default:
        return true;
    }
    return true;
}

std::error_code write_temporary(std::filesystem::path const& temporary,
                                std::string_view bytes,
                                FileAccess access,
                                std::optional<struct stat> const& existing)
{
    auto const create_mode = access == FileAccess::OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
    // O_EXCL: a name that is taken, a symbolic link among them, is never opened.
    auto file = FileDescriptor{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode)};
    if (!file.valid()) {
        return last_system_error();
    }
    auto const complete = set_mode(file.get(), access, existing) && write_all(file.get(), bytes) &&
                          ::fsync(file.get()) == 0 && file.close();
    if (!complete) {
        auto error = last_system_error();
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

std::error_code sync_folder(std::filesystem::path const& folder)
{
    auto dir = FileDescriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!dir.valid() || ::fsync(dir.get()) != 0) {
        return last_system_error();
    }
    return {};
}

} // namespace

std::error_code replace_file_atomically(std::filesystem::path const& path, std::string_view bytes, ReplaceRules rules)
{
    auto existing = std::optional<struct stat>{};
    if (struct stat status{}; ::lstat(path.c_str(), &status) == 0) {
        existing = status;
    }
    // A link put in place after this look is replaced by the rename, never written through.
    if (rules.refuse_symbolic_link && existing && S_ISLNK(existing->st_mode)) {
        return {ELOOP, std::system_category()};
    }
    auto const folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path{"."};
    auto const temporary = temporary_path_for(path);
    if (auto error = write_temporary(temporary, bytes, rules.access, existing); error) {
        return error;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        auto error = last_system_error();
        ::unlink(temporary.c_str());
        return error;
    }
    return sync_folder(folder);
}

} // namespace corvantile::platform
