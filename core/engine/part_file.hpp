#pragma once

#include "types/core_error.hpp"
#include "types/uuid.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace corvantile::engine {

// The name of segment `index`'s part file: "{id}_segment_{index}.part".
[[nodiscard]] std::string part_file_name(types::Uuid const& download_id, std::uint32_t index);
[[nodiscard]] std::filesystem::path
part_file_path(std::filesystem::path const& scratch_dir, types::Uuid const& download_id, std::uint32_t index);

// PartFile: one segment's part file, open for reading and writing.
//
// The file holds the segment's bytes from its start, in order; its length is how much of the segment is there.
// Writes go straight to the file at a given position (no buffering of ours), so nothing needs flushing before
// sync(). Every call blocks: run them on the blocking pool. Failures are CoreError Io with the system's text.
//
// Thread safety: one user at a time.
class PartFile
{
public:
    // Opens the file, creating it (and its folder) when missing; an existing file is neither truncated nor opened
    // for appending.
    [[nodiscard]] static types::Result<PartFile> open(std::filesystem::path const& path);

    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&& other) noexcept;
    PartFile(PartFile const&) = delete;
    PartFile& operator=(PartFile const&) = delete;
    ~PartFile();

    [[nodiscard]] types::Result<std::uint64_t> length() const;
    [[nodiscard]] types::Result<void> truncate(std::uint64_t length);
    // Writes all of `bytes` at `position`; a write that takes no byte is a failure.
    [[nodiscard]] types::Result<void> write_at(std::uint64_t position, std::span<std::byte const> bytes);
    // Has the system write the file's data and metadata to disk.
    [[nodiscard]] types::Result<void> sync();

private:
    explicit PartFile(int fd) noexcept
        : fd_(fd)
    {}

    int fd_ = -1;
};

// The length of the file at `path`, or none when it cannot be read (missing, not a regular file).
[[nodiscard]] std::optional<std::uint64_t> file_length(std::filesystem::path const& path) noexcept;

} // namespace corvantile::engine
