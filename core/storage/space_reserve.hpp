#pragma once

#include "types/core_error.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace corvantile::storage {

inline auto constexpr SpaceReserveFileName = std::string_view{"space.reserve"};

// SpaceReserve: a file of room kept beside the database for the writes that record how a download ended.
//
// WHY
//   Part files and the database usually share one disk. When a download fills it, the part write fails, and so
//   would the write that records the failure: the download would stay "downloading" with nobody told. Giving
//   up this file makes room for that write; the next recorded status makes the file again once there is room.
//
// Every call blocks: run them on the blocking pool.
//
// Thread safety: any thread; a refill and a release at the same time leave the file in either state.
class SpaceReserve
{
public:
    // Many status writes' worth of database pages.
    static auto constexpr ReserveBytes = std::uint64_t{1024 * 1024};

    explicit SpaceReserve(std::filesystem::path path)
        : path_(std::move(path))
    {}

    // Makes the file when it is not there and the disk has room for it; otherwise nothing happens.
    void refill() noexcept;
    // Deletes the file; false when there was none to give.
    [[nodiscard]] bool release() noexcept;

private:
    std::filesystem::path path_;
    std::atomic<bool> held_{false};
};

// Whether a database error says that the disk (or the database) is full.
[[nodiscard]] bool is_disk_full(types::CoreError const& error);

} // namespace corvantile::storage
