/*
 * Reads files through POSIX calls and hands replacements to the platform layer, turning system
 * errors into CoreError.
 */
#include "core/storage/atomic_file.hpp"

#include "platform/file_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace corvantile::storage {
namespace {

// Takes the reason from errno, so call it straight after the failing call, before another one can
// overwrite it.
types::CoreError last_system_error()
{
    return types::CoreError::io(std::error_code{errno, std::system_category()});
}

} // namespace

types::Result<std::string> read_whole_file(std::filesystem::path const& path)
{
    auto file = platform::FileDescriptor{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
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
        // A short read is not the end: 40000 bytes may arrive as 16384, 16384 and 7232, and only a
        // read of 0 bytes ends the loop.
        if (got == 0) {
            return content;
        }
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

types::Result<void>
replace_file_atomically(std::filesystem::path const& path, std::string_view bytes, platform::FileAccess access)
{
    if (auto error = platform::replace_file_atomically(path, bytes, {.access = access}); error) {
        return types::CoreError::io(error);
    }
    return {};
}

} // namespace corvantile::storage
