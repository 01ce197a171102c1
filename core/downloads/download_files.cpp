#include "core/downloads/download_files.hpp"

#include "core/engine/part_file.hpp"
#include "core/log/log.hpp"
#include "core/media/segment_folder.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core::engine::manager"};

// Whether anything is found at `path`, following links; a failure to look counts as nothing there.
bool exists_on_disk(std::filesystem::path const& path) noexcept
{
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
    if (::unlink(path.c_str()) != 0) {
        CV_LOG_ERROR(LogTarget, "Failed to delete file {}: {}", path.string(),
                     std::error_code(errno, std::system_category()).message());
        return;
    }
    CV_LOG_INFO(LogTarget, "Deleted file: {}", path.string());
}

void remove_part_files(types::Download const& download, std::vector<std::filesystem::path> const& folders)
{
    for (auto const& folder : folders) {
        for (auto const& segment : download.segments) {
            ::unlink(engine::part_file_path(folder, download.id, segment.index).c_str());
        }
        ::rmdir(folder.c_str()); // only an empty folder goes
    }
}

void remove_segment_folder(types::Download const& download)
{
    auto error = std::error_code{};
    std::filesystem::remove_all(media::SegmentFolder::folder_for(download.destination / download.filename, download.id),
                                error);
}

} // namespace corvantile::core
