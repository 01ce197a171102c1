/*
 * Reads and writes whole text files through POSIX calls, refusing a path whose last component is a
 * symbolic link. A read checks the file type, the size limit and the UTF-8 encoding before it
 * returns any text. A write fills a temporary file in the same folder, syncs and closes it and
 * renames it over the target as the last step, so a failure before that leaves the old file
 * untouched.
 */
#include "apps/desktop/host/operations/text_files.hpp"

#include "types/unicode.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace corvantile::desktop::host {
namespace {

namespace fs = std::filesystem;

// Sole owner of a descriptor: it can be neither copied nor moved, so it is closed once, on
// whichever path leaves the scope. A negative value stands for a failed open.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) noexcept
        : descriptor_(descriptor)
    {}
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    FileDescriptor(FileDescriptor&&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() { close(); }

    [[nodiscard]] int get() const noexcept { return descriptor_; }
    [[nodiscard]] bool valid() const noexcept { return descriptor_ >= 0; }

    // The result of close(2); the descriptor is gone either way.
    int close() noexcept
    {
        // Closing again returns 0 and does nothing, so the destructor is harmless after an
        // explicit close. The destructor drops the result; a caller that needs it must call
        // close() itself.
        auto const result = descriptor_ >= 0 ? ::close(descriptor_) : 0;
        descriptor_ = -1;
        return result;
    }

private:
    int descriptor_;
};

CommandError system_failure(std::string_view action, fs::path const& path, int error_number)
{
    return CommandError{
        fmt::format("Cannot {} {}: {}", action, path.string(), std::generic_category().message(error_number))};
}

fs::path temporary_beside(fs::path const& path)
{
    static thread_local auto generator = std::mt19937_64{std::random_device{}()};
    // The same folder means the same file system, which rename needs. For "notes.txt" the name
    // looks like ".notes.txt.00000000000000ff.tmp", with the number padded to 16 hex digits.
    return path.parent_path() / fmt::format(".{}.{:016x}.tmp", path.filename().string(), generator());
}

CommandResult<void> write_all(int descriptor, std::string_view text, fs::path const& path)
{
    // A write may take only part of the text: if 6 of 10 bytes go out, the next round offers the
    // other 4. An interrupted call wrote nothing and is repeated.
    while (!text.empty()) {
        auto const written = ::write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_failure("write", path, errno);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Fills the new temporary file and renames it over `path`.
CommandResult<void>
replace_with(FileDescriptor& file, fs::path const& temporary, fs::path const& path, std::string_view text)
{
    struct stat existing
    {};
    // lstat sees the link itself. A link is refused because the rename would replace it and not
    // the file it points to. If nothing can be examined at `path`, the new file keeps the mode it
    // was created with.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            return system_failure("write", path, ELOOP);
        }
        // The mask keeps the permission, set-id and sticky bits and drops the file type. A failure
        // here does not stop the write.
        static_cast<void>(::fchmod(file.get(), existing.st_mode & 07777));
    }
    if (auto written = write_all(file.get(), text, temporary); !written) {
        return written;
    }
    // The data is synced before the name changes over, and close can still report a late write
    // error. If fsync fails, close is not run here, so errno is still that of fsync.
    if (::fsync(file.get()) != 0 || file.close() != 0) {
        return system_failure("write", temporary, errno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return system_failure("write", path, errno);
    }
    return {};
}

} // namespace

CommandResult<std::string> read_text_file(fs::path const& path)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the regular-file check
    // below then turns the pipe away.
    auto file = FileDescriptor{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (!file.valid()) {
        return system_failure("read", path, errno);
    }
    struct stat status
    {};
    // Asking the descriptor and not the path describes the very file being read, even if the path
    // is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0) {
        return system_failure("read", path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return CommandError{fmt::format("Cannot read {}: not a regular file", path.string())};
    }
    auto const too_large = CommandError{
        fmt::format("Cannot read {}: the file is larger than {} MiB", path.string(), MaxTextFileBytes / (1024 * 1024))};
    if (static_cast<std::uint64_t>(status.st_size) > MaxTextFileBytes) {
        return too_large;
    }
    // The file may grow while it is read: one byte past the limit is enough to know.
    auto text = std::string(static_cast<std::size_t>(status.st_size) + 1, '\0');
    auto size = std::size_t{0};
    while (true) {
        // A full buffer must grow first, since a read of zero bytes would look like the end of the
        // file. A 100-byte file starts with 101 bytes; if it grew to fill them, the next size is
        // 101 * 2 + 4096 = 4298, capped at one past the limit.
        if (size == text.size()) {
            if (size > MaxTextFileBytes) {
                return too_large;
            }
            text.resize(std::min<std::size_t>(size * 2 + 4096, MaxTextFileBytes + 1));
        }
        auto const got = ::read(file.get(), text.data() + size, text.size() - size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_failure("read", path, errno);
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    if (size > MaxTextFileBytes) {
        return too_large;
    }
    text.resize(size);
    if (!types::is_valid_utf8(text)) {
        return CommandError{fmt::format("Cannot read {}: the file is not valid UTF-8 text", path.string())};
    }
    return CommandResult<std::string>{boost::system::in_place_value, std::move(text)};
}

CommandResult<void> write_text_file(fs::path const& path, std::string_view text)
{
    auto const temporary = temporary_beside(path);
    // O_EXCL fails if the name is already taken, so no existing file is overwritten. The umask
    // narrows 0666.
    auto file = FileDescriptor{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (!file.valid()) {
        return system_failure("write", path, errno);
    }
    auto written = replace_with(file, temporary, path, text);
    // After success the rename has used up the temporary name. After a failure the leftover is
    // removed, and an error in doing so is ignored so that the caller gets the first one.
    if (!written) {
        auto ignored = std::error_code{};
        fs::remove(temporary, ignored);
    }
    return written;
}

} // namespace corvantile::desktop::host
