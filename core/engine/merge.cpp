#include "core/engine/merge.hpp"

#include "core/engine/download_task_log.hpp"
#include "core/log/log.hpp"

#include <fmt/core.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

namespace corvantile::engine {

namespace {

// The copy buffer where copy_file_range is not available, one per part being copied.
auto constexpr CopyBufferBytes = std::size_t{1024 * 1024};
// One copy_file_range call moves at most this much, so a huge part does not hold the thread in one call.
auto constexpr CopyChunkBytes = std::uint64_t{64 * 1024 * 1024};

std::error_code last_error() noexcept
{
    return std::error_code{errno, std::system_category()};
}

class Fd
{
public:
    explicit Fd(int fd) noexcept
        : fd_(fd)
    {}
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    Fd(Fd&&) = delete;
    Fd& operator=(Fd&&) = delete;
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }

private:
    int fd_;
};

// Errors of copy_file_range that come from the target rather than the part.
bool is_write_error(int error) noexcept
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS;
}

// Errors that only say copy_file_range cannot copy between these two files.
bool copy_unsupported(int error) noexcept
{
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

types::CoreError read_failed(std::filesystem::path const& part, std::error_code error)
{
    CV_LOG_ERROR(DownloadTaskLogTarget, "Failed to read from temp file {}: {}", part.string(), error.message());
    return types::CoreError::io(error);
}

types::CoreError write_failed(std::filesystem::path const& final_path, std::error_code error)
{
    CV_LOG_ERROR(DownloadTaskLogTarget, "Failed to write to final file {}: {}", final_path.string(), error.message());
    return types::CoreError::io(error);
}

types::CoreError part_shrank(std::filesystem::path const& part)
{
    return read_failed(part, std::make_error_code(std::errc::io_error));
}

std::filesystem::path
temp_path_in(std::filesystem::path const& folder, std::filesystem::path const& final_path, std::string_view tag)
{
    return folder / fmt::format(".{}.{}.tmp", final_path.filename().string(), tag);
}

types::Result<std::vector<std::uint64_t>> verify_parts(std::vector<MergePart> const& parts,
                                                       std::optional<std::uint64_t> expected_total)
{
    auto sizes = std::vector<std::uint64_t>{};
    auto total = std::uint64_t{0};
    for (auto const& part : parts) {
        struct stat info
        {};
        if (::stat(part.path.c_str(), &info) != 0) {
            CV_LOG_ERROR(DownloadTaskLogTarget, "Segment temp file missing: {} - download corrupted",
                         part.path.string());
            return types::CoreError{types::CoreError::Unknown{fmt::format(
                "Segment {} temp file missing - download may be corrupted. Delete and restart.", part.index)}};
        }
        if (!S_ISREG(info.st_mode)) {
            return types::CoreError::io(std::make_error_code(std::errc::is_a_directory));
        }
        auto const length = static_cast<std::uint64_t>(info.st_size);
        if (part.expected_bytes && length != *part.expected_bytes) {
            return types::CoreError{types::CoreError::Unknown{fmt::format(
                "Segment {} temp file holds {} bytes instead of {} bytes", part.index, length, *part.expected_bytes)}};
        }
        sizes.push_back(length);
        total += length;
        CV_LOG_INFO(DownloadTaskLogTarget, "Segment {} temp file verified: {} (size: {} bytes)", part.index,
                    part.path.string(), length);
    }
    if (expected_total && total != *expected_total) {
        return types::CoreError{types::CoreError::Unknown{
            fmt::format("Segments hold {} bytes but the download's size is {} bytes", total, *expected_total)}};
    }
    return sizes;
}

} // namespace

MergeTarget::MergeTarget(std::vector<MergePart> parts,
                         std::vector<std::uint64_t> sizes,
                         std::filesystem::path final_path,
                         std::filesystem::path temp_path,
                         int fd) noexcept
    : parts_(std::move(parts))
    , sizes_(std::move(sizes))
    , final_path_(std::move(final_path))
    , temp_path_(std::move(temp_path))
    , fd_(fd)
{
    offsets_.reserve(sizes_.size());
    for (auto const size : sizes_) {
        offsets_.push_back(total_);
        total_ += size;
    }
}

MergeTarget::MergeTarget(MergeTarget&& other) noexcept
    : parts_(std::move(other.parts_))
    , sizes_(std::move(other.sizes_))
    , offsets_(std::move(other.offsets_))
    , total_(other.total_)
    , final_path_(std::move(other.final_path_))
    , temp_path_(std::move(other.temp_path_))
    , fd_(std::exchange(other.fd_, -1))
    , placed_(std::exchange(other.placed_, true))
{}

MergeTarget::~MergeTarget()
{
    abandon();
}

void MergeTarget::abandon() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!placed_) {
        ::unlink(temp_path_.c_str());
        placed_ = true;
    }
}

types::Result<MergeTarget> MergeTarget::prepare(std::vector<MergePart> parts,
                                                std::filesystem::path final_path,
                                                types::Uuid const& download_id,
                                                std::optional<std::uint64_t> expected_total)
{
    CV_LOG_INFO(DownloadTaskLogTarget, "Merging {} segments into {}", parts.size(), final_path.string());
    auto sizes = verify_parts(parts, expected_total);
    if (!sizes) {
        return sizes.error();
    }
    auto temp_path = merge_temp_path(final_path, download_id);
    return create(std::move(parts), std::move(*sizes), std::move(final_path), std::move(temp_path));
}

types::Result<MergeTarget> MergeTarget::prepare_appending(std::filesystem::path final_path,
                                                          std::filesystem::path const& temp_folder)
{
    auto temp_path = temp_path_in(temp_folder, final_path, types::uuid_to_string(types::new_uuid_v4()).substr(0, 8));
    return create({}, {}, std::move(final_path), std::move(temp_path));
}

types::Result<MergeTarget> MergeTarget::create(std::vector<MergePart> parts,
                                               std::vector<std::uint64_t> sizes,
                                               std::filesystem::path final_path,
                                               std::filesystem::path temp_path)
{
    auto const folder = final_path.parent_path();
    auto created = std::error_code{};
    std::filesystem::create_directories(folder, created);
    if (created) {
        CV_LOG_ERROR(DownloadTaskLogTarget, "Failed to create destination directory {}: {}", folder.string(),
                     created.message());
        return types::CoreError::io(created);
    }

    CV_LOG_INFO(DownloadTaskLogTarget, "Creating final file: {}", final_path.string());
    // The name is this merge's own: whatever lies under it is what an interrupted merge left.
    ::unlink(temp_path.c_str());
    int const fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        auto const error = last_error();
        CV_LOG_ERROR(DownloadTaskLogTarget, "Failed to create final file {}: {}", final_path.string(), error.message());
        return types::CoreError::io(error);
    }
    return MergeTarget{std::move(parts), std::move(sizes), std::move(final_path), std::move(temp_path), fd};
}

types::Result<void> MergeTarget::append_part(MergePart part)
{
    auto size = verify_parts({part}, std::nullopt);
    if (!size) {
        return size.error();
    }
    parts_.push_back(std::move(part));
    sizes_.push_back(size->front());
    offsets_.push_back(total_);
    total_ += size->front();
    return copy_part(parts_.size() - 1);
}

types::Result<void> MergeTarget::copy_part(std::size_t position) const
{
    auto const& part = parts_[position];
    CV_LOG_INFO(DownloadTaskLogTarget, "Copying segment {} from {}", part.index, part.path.string());
    auto const in = Fd{::open(part.path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!in.valid()) {
        auto const error = last_error();
        CV_LOG_ERROR(DownloadTaskLogTarget, "Failed to open temp file {}: {}", part.path.string(), error.message());
        return types::CoreError::io(error);
    }
    auto in_offset = off_t{0};
    auto out_offset = static_cast<off_t>(offsets_[position]);
    auto remaining = sizes_[position];
    while (remaining > 0) {
        auto const copied = ::copy_file_range(in.get(), &in_offset, fd_, &out_offset,
                                              static_cast<std::size_t>(std::min(remaining, CopyChunkBytes)), 0);
        if (copied > 0) {
            remaining -= static_cast<std::uint64_t>(copied);
            continue;
        }
        if (copied == 0) {
            return part_shrank(part.path);
        }
        auto const error = errno;
        if (error == EINTR) {
            continue;
        }
        if (copy_unsupported(error)) {
            break;
        }
        auto const code = std::error_code{error, std::system_category()};
        return is_write_error(error) ? write_failed(final_path_, code) : read_failed(part.path, code);
    }
    if (remaining > 0) {
        auto buffer = std::vector<char>(CopyBufferBytes);
        while (remaining > 0) {
            auto const count =
                ::pread(in.get(), buffer.data(), std::min<std::uint64_t>(remaining, buffer.size()), in_offset);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                return read_failed(part.path, last_error());
            }
            if (count == 0) {
                return part_shrank(part.path);
            }
            for (auto done = std::size_t{0}; done < static_cast<std::size_t>(count);) {
                auto const written =
                    ::pwrite(fd_, buffer.data() + done, static_cast<std::size_t>(count) - done, out_offset);
                if (written < 0 && errno == EINTR) {
                    continue;
                }
                if (written <= 0) {
                    return write_failed(final_path_,
                                        written < 0 ? last_error() : std::make_error_code(std::errc::io_error));
                }
                done += static_cast<std::size_t>(written);
                out_offset += written;
            }
            in_offset += count;
            remaining -= static_cast<std::uint64_t>(count);
        }
    }
    CV_LOG_INFO(DownloadTaskLogTarget, "Segment {} copied successfully", part.index);
    return {};
}

types::Result<void> MergeTarget::sync() const
{
    if (::fsync(fd_) != 0) {
        return types::CoreError::io(last_error());
    }
    return {};
}

types::Result<void> MergeTarget::place()
{
    struct stat info
    {};
    if (::fstat(fd_, &info) != 0) {
        return types::CoreError::io(last_error());
    }
    if (static_cast<std::uint64_t>(info.st_size) != total_) {
        return types::CoreError{types::CoreError::Unknown{
            fmt::format("Merged file holds {} bytes instead of {} bytes", info.st_size, total_)}};
    }
    if (::fsync(fd_) != 0) {
        return types::CoreError::io(last_error());
    }
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
        return types::CoreError::io(last_error());
    }
    placed_ = true;
    ::close(std::exchange(fd_, -1));
    // The rename itself reaches the disk only with its folder.
    auto const folder = Fd{::open(final_path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.valid() && ::fsync(folder.get()) != 0) {
        return types::CoreError::io(last_error());
    }
    CV_LOG_INFO(DownloadTaskLogTarget, "Merge complete: {}", final_path_.string());
    return {};
}

types::Result<std::vector<std::uint64_t>> merge_parts(std::vector<MergePart> const& parts,
                                                      std::filesystem::path const& final_path,
                                                      types::Uuid const& download_id,
                                                      std::optional<std::uint64_t> expected_total)
{
    auto target = MergeTarget::prepare(parts, final_path, download_id, expected_total);
    if (!target) {
        return target.error();
    }
    for (auto i = std::size_t{0}; i < target->part_count(); ++i) {
        if (auto copied = target->copy_part(i); !copied) {
            return copied.error();
        }
    }
    if (auto placed = target->place(); !placed) {
        return placed.error();
    }
    return target->sizes();
}

std::filesystem::path merge_temp_path(std::filesystem::path const& final_path, types::Uuid const& download_id)
{
    return temp_path_in(final_path.parent_path(), final_path, types::uuid_to_string(download_id));
}

void remove_merge_leftover(std::filesystem::path const& final_path, types::Uuid const& download_id)
{
    ::unlink(merge_temp_path(final_path, download_id).c_str());
}

void remove_part(MergePart const& part)
{
    if (::unlink(part.path.c_str()) != 0) {
        CV_LOG_WARN(DownloadTaskLogTarget, "Failed to remove temp file {}: {}", part.path.string(),
                    last_error().message());
    }
}

void remove_scratch_dir_if_empty(std::filesystem::path const& scratch_dir)
{
    ::rmdir(scratch_dir.c_str());
}

void remove_parts(std::vector<MergePart> const& parts, std::filesystem::path const& scratch_dir)
{
    for (auto const& part : parts) {
        remove_part(part);
    }
    remove_scratch_dir_if_empty(scratch_dir);
}

} // namespace corvantile::engine
