/*
 * Compares the bytes a download has yet to write with the free space where they will land.
 * check_room() swaps each folder for one that exists, then uses device numbers to choose between
 * one summed check and two separate ones. An unmeasurable volume passes, so writes can still fail
 * later; is_out_of_room() recognises those failures.
 */
#include "core/engine/disk_room.hpp"

#include "core/storage/space_reserve.hpp"

#include <fmt/core.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

#include <limits>
#include <system_error>

namespace corvantile::engine {

namespace {

// The folder itself, or its nearest parent that exists: what a folder still to be made will be part of.
std::filesystem::path existing_folder(std::filesystem::path folder)
{
    auto error = std::error_code{};
    // The root has no relative part and is its own parent, so the second test is what ends the
    // climb there.
    while (!std::filesystem::exists(folder, error) && folder.has_relative_path()) {
        folder = folder.parent_path();
    }
    return folder;
}

std::optional<dev_t> volume_of(std::filesystem::path const& folder)
{
    struct stat info
    {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_dev;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::optional<types::CoreError>
short_of(std::filesystem::path const& folder, std::uint64_t needed, platform::FreeSpaceQuery const& free_space)
{
    auto const available = free_space(folder);
    if (!available || *available >= needed) {
        return std::nullopt;
    }
    return types::CoreError{types::CoreError::Io{
        fmt::format("Not enough space: {} bytes needed, {} bytes free", needed, *available),
        std::error_code{ENOSPC, std::system_category()},
    }};
}

} // namespace

std::optional<types::CoreError> check_room(RoomNeeded const& needed, platform::FreeSpaceQuery const& free_space)
{
    if (!free_space) {
        return std::nullopt;
    }
    auto const scratch = existing_folder(needed.scratch_dir);
    auto const destination = existing_folder(needed.destination);
    auto const scratch_volume = volume_of(scratch);
    // Two failed lookups would compare equal as empty optionals, hence the first test. On one
    // volume, a 1000-byte file with 400 bytes already in parts needs 600 + 1000 = 1600.
    if (scratch_volume && scratch_volume == volume_of(destination)) {
        return short_of(destination, saturating_add(needed.missing_part_bytes, needed.file_bytes), free_space);
    }
    if (auto short_for_parts = short_of(scratch, needed.missing_part_bytes, free_space)) {
        return short_for_parts;
    }
    return short_of(destination, needed.file_bytes, free_space);
}

bool is_out_of_room(types::CoreError const& error)
{
    if (auto const* io = error.get_if<types::CoreError::Io>()) {
        // The same number means something else in another category, so both are compared;
        // short_of() builds its code in this one.
        return io->code.category() == std::system_category() &&
               (io->code.value() == ENOSPC || io->code.value() == EDQUOT);
    }
    return storage::is_disk_full(error);
}

} // namespace corvantile::engine
