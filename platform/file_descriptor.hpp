#pragma once

#include <unistd.h>

namespace corvantile::platform {

// An open file descriptor that is closed on every path out.
//
// RULES
//   close() reports what close(2) said: on some file systems (network ones) a delayed write error shows only
//   there, so a writer must look at it. The destructor closes silently.
//
// Thread safety: one owner; not copied, not moved.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) noexcept
        : descriptor_{descriptor}
    {}
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    FileDescriptor(FileDescriptor&&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() { static_cast<void>(close()); }

    [[nodiscard]] int get() const noexcept { return descriptor_; }
    [[nodiscard]] bool valid() const noexcept { return descriptor_ >= 0; }

    // True when close(2) succeeded (or nothing was open); the descriptor is gone either way.
    [[nodiscard]] bool close() noexcept
    {
        auto const descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor < 0 || ::close(descriptor) == 0;
    }

private:
    int descriptor_;
};

} // namespace corvantile::platform
