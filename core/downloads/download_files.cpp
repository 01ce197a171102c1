/*
 * Deletes what downloads leave on disk, using blocking system calls. Single parts can be found in
 * two ways: from the segments a record lists, or by scanning folders for part names that carry a
 * wanted id. The scan suits records whose segment list no longer tells which parts exist. In both
 * cases a folder is dropped with rmdir, which refuses one that still holds anything.
 */
#include "core/downloads/download_files.hpp"

#include "core/engine/part_file.hpp"
#include "core/log/log.hpp"
#include "core/media/segment_folder.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::engine::manager"};

// Whether anything is found at `path`, following links; a failure to look counts as nothing there.
bool exists_on_disk(std::filesystem::path const& path) noexcept
{
    // The overload with an error code reports a failure instead of throwing, which this noexcept
    // function needs.
    auto error = std::error_code{};
    auto const status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

} // namespace

void remove_finished_file(std::filesystem::path const& path)
{
    if (!exists_on_disk(path)) {
        CV_LOG_INFO(LogTarget, "File not found for deletion: {}", path.string());
        return;
    }
    // The check above follows links, but unlink removes the name at path itself: a link goes and
    // its target stays.
    if (::unlink(path.c_str()) != 0) {
        CV_LOG_ERROR(LogTarget, "Failed to delete file {}: {}", path.string(),
                     std::error_code(errno, std::system_category()).message());
        return;
    }
    CV_LOG_INFO(LogTarget, "Deleted file: {}", path.string());
}

void remove_part_files(types::Download const& download, std::vector<std::filesystem::path> const& folders)
{
    // Only indexes listed in the record are tried, so a part with another index stays and keeps
    // its folder from being removed.
    for (auto const& folder : folders) {
        for (auto const& segment : download.segments) {
            ::unlink(engine::part_file_path(folder, download.id, segment.index).c_str());
        }
        ::rmdir(folder.c_str()); // only an empty folder goes
    }
}

void remove_part_files_of(std::vector<std::filesystem::path> const& folders, std::set<types::Uuid> const& ids)
{
    auto constexpr Marker = std::string_view{"_segment_"};
    auto constexpr Suffix = std::string_view{".part"};
    for (auto const& folder : folders) {
        auto removed = false;
        // A folder that cannot be opened sets error, which ends the loop before its first round; a
        // failed step to the next entry ends it too. The remaining folders are still scanned.
        auto error = std::error_code{};
        for (auto entries = std::filesystem::directory_iterator{folder, error};
             !error && entries != std::filesystem::directory_iterator{}; entries.increment(error)) {
            auto const name = entries->path().filename().string();
            auto const marker = name.find(Marker);
            if (marker == std::string::npos || !name.ends_with(Suffix)) {
                continue;
            }
            auto const id = types::parse_uuid(std::string_view{name}.substr(0, marker));
            if (!id || !ids.contains(*id)) {
                continue;
            }
            // Only the exact name the engine gives a segment of that download, never a file that merely looks alike.
            auto const digits = std::string_view{name}.substr(marker + Marker.size());
            auto index = std::uint32_t{0};
            auto const [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            // For a name ending in _segment_3.part, from_chars reads 3 and stops at the dot, and
            // the rebuilt name is equal. An ending of _segment_03.part also gives 3, but the
            // rebuilt name has no leading zero, so that file is left alone.
            if (failure != std::errc{} || name != engine::part_file_name(*id, index)) {
                continue;
            }
            if (::unlink(entries->path().c_str()) == 0) {
                removed = true;
                CV_LOG_INFO(LogTarget, "Removed the leftover part file {} of download {}", entries->path().string(),
                            *id);
            }
        }
        // A folder that was already empty stays, because nothing was removed from it here.
        if (removed) {
            ::rmdir(folder.c_str()); // only an empty folder goes
        }
    }
}

void remove_segment_folder(types::Download const& download)
{
    auto error = std::error_code{};
    std::filesystem::remove_all(media::SegmentFolder::folder_for(download.destination / download.filename, download.id),
                                error);
}

} // namespace corvantile::core
