/*
 * Reads a whole text file into memory under a size limit, and replaces one as a whole. A read
 * stays on one open descriptor from the type check to the last byte, so renaming the path
 * meanwhile cannot swap the file under it. Failed system calls go through one helper that joins
 * the action, the path and the system's message.
 */
#include "apps/desktop/program/operations/text_files.hpp"

#include "platform/atomic_file.hpp"
#include "platform/file_descriptor.hpp"
#include "types/unicode.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace corvantile::desktop::host {
namespace {

namespace fs = std::filesystem;

CommandError system_failure(std::string_view action, fs::path const& path, int error_number)
{
    return CommandError{
        fmt::format("Cannot {} {}: {}", action, path.string(), std::generic_category().message(error_number))};
}

} // namespace

CommandResult<std::string> read_text_file(fs::path const& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the
    // regular-file check below then refuses it.
    auto file = platform::FileDescriptor{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (!file.valid()) {
        return system_failure("read", path, errno);
    }
    struct stat status
    {};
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
        // A full buffer must grow before the next read, because a read into no space returns 0 and
        // would pass for the end of the file. A file of 10 bytes gets a buffer of 11: the first
        // read takes 10, the second returns 0, and nothing grows.
        if (size == text.size()) {
            if (size > MaxTextFileBytes) {
                return too_large;
            }
            // A full buffer of 11 bytes grows to 11 * 2 + 4096 = 4118; the cap stops growth one
            // byte past the limit.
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
    // Cuts the unused zero bytes off the end; they are valid UTF-8 and would otherwise stay in the
    // text.
    text.resize(size);
    if (!types::is_valid_utf8(text)) {
        return CommandError{fmt::format("Cannot read {}: the file is not valid UTF-8 text", path.string())};
    }
    return CommandResult<std::string>{boost::system::in_place_value, std::move(text)};
}

CommandResult<void> write_text_file(fs::path const& path, std::string_view text)
{
    auto const rules =
        platform::ReplaceRules{.access = platform::FileAccess::KeepExisting, .refuse_symbolic_link = true};
    if (auto error = platform::replace_file_atomically(path, text, rules); error) {
        return system_failure("write", path, error.value());
    }
    return {};
}

} // namespace corvantile::desktop::host
