#pragma once

#include "types/core_error.hpp"
#include "types/uuid.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace corvantile::engine {

// One part file to merge, in the order of the download's segments.
struct MergePart
{
    std::uint32_t index = 0;
    std::filesystem::path path;
    std::optional<std::uint64_t> expected_bytes; // the segment's length; none for an open-ended segment
};

// MergeTarget: the hidden file that becomes a download's target once every part has been copied into it.
//
// ORDER OF WORK
//   1. prepare(): every part is found and measured before anything is written; a missing part, a part whose
//      length differs from its segment's, or a sum other than the recorded size ends the merge with nothing
//      touched. Then the destination folder is created, and the download's hidden file beside the target
//      (merge_temp_path()), emptied if an interrupted merge left it.
//   2. copy_part(): each part goes to its own place in that file (its offset is the sum of the parts before
//      it), with copy_file_range where the file system offers it and a 1 MiB buffer otherwise, so the order of
//      the copies does not matter. merge_parts() copies them one after the other: writers of one file take its
//      lock in turn, and copies made at the same time only spin on it.
//   3. place(): the file's length is checked, it is synced and renamed over the target, and the folder synced.
//   Until place() renames it, an existing target is untouched; a target that is not placed is removed when the
//   MergeTarget goes; one that a killed process left stays until remove_merge_leftover(). Parts are never
//   deleted here: remove_parts() runs only once the completion has been
//   saved, so a failure at any step (a full disk included) leaves every part for the next attempt. The target
//   needs room beside the parts.
//
// Every call blocks: run them on the blocking pool. They log with the download task's target.
//
// Thread safety: copy_part() may run for different parts at the same time; everything else needs one caller.
class MergeTarget
{
public:
    // Errors: Unknown for a missing or wrongly sized part or total, Io for every file-system failure.
    [[nodiscard]] static types::Result<MergeTarget> prepare(std::vector<MergePart> parts,
                                                            std::filesystem::path final_path,
                                                            types::Uuid const& download_id,
                                                            std::optional<std::uint64_t> expected_total);
    // A target without parts yet, for a join that starts before every part is there: parts are added in their
    // order with append_part(). Its hidden file lies in `temp_folder`, on the file system of the target's folder,
    // so that a crash while parts are still awaited leaves nothing beside the target. Errors: Io.
    [[nodiscard]] static types::Result<MergeTarget> prepare_appending(std::filesystem::path final_path,
                                                                      std::filesystem::path const& temp_folder);

    MergeTarget(MergeTarget&& other) noexcept;
    MergeTarget& operator=(MergeTarget&&) = delete;
    MergeTarget(MergeTarget const&) = delete;
    MergeTarget& operator=(MergeTarget const&) = delete;
    ~MergeTarget();

    [[nodiscard]] std::size_t part_count() const noexcept { return parts_.size(); }
    // The parts' lengths, in order.
    [[nodiscard]] std::vector<std::uint64_t> const& sizes() const noexcept { return sizes_; }

    [[nodiscard]] types::Result<void> copy_part(std::size_t position) const;
    // Measures `part` as prepare() does, then copies it after the parts added before it.
    [[nodiscard]] types::Result<void> append_part(MergePart part);
    // Flushes the file written so far to the disk, so that place() has little left to wait for. Errors: Io.
    [[nodiscard]] types::Result<void> sync() const;
    [[nodiscard]] types::Result<void> place();

private:
    [[nodiscard]] static types::Result<MergeTarget> create(std::vector<MergePart> parts,
                                                           std::vector<std::uint64_t> sizes,
                                                           std::filesystem::path final_path,
                                                           std::filesystem::path temp_path);
    MergeTarget(std::vector<MergePart> parts,
                std::vector<std::uint64_t> sizes,
                std::filesystem::path final_path,
                std::filesystem::path temp_path,
                int fd) noexcept;

    void abandon() noexcept;

    std::vector<MergePart> parts_;
    std::vector<std::uint64_t> sizes_;
    std::vector<std::uint64_t> offsets_;
    std::uint64_t total_ = 0;
    std::filesystem::path final_path_;
    std::filesystem::path temp_path_;
    int fd_ = -1;
    bool placed_ = false;
};

// prepare(), every part copied in order, place(): the whole merge in one call. Returns the parts' lengths.
[[nodiscard]] types::Result<std::vector<std::uint64_t>> merge_parts(std::vector<MergePart> const& parts,
                                                                    std::filesystem::path const& final_path,
                                                                    types::Uuid const& download_id,
                                                                    std::optional<std::uint64_t> expected_total);

// The hidden file that a merge of download `download_id` into `final_path` writes before it is placed:
// ".{name}.{id}.tmp" beside the target. The id makes it this download's alone, so it can be found and removed
// after a kill without touching anything else in the folder.
[[nodiscard]] std::filesystem::path merge_temp_path(std::filesystem::path const& final_path,
                                                    types::Uuid const& download_id);
// Removes what an interrupted merge of the download left beside `final_path`. Blocks.
void remove_merge_leftover(std::filesystem::path const& final_path, types::Uuid const& download_id);

// Deletes one part; a failure is logged and passed over.
void remove_part(MergePart const& part);
// Removes the scratch folder when it is empty.
void remove_scratch_dir_if_empty(std::filesystem::path const& scratch_dir);
// Deletes the parts one after the other, then removes the scratch folder when it is empty.
void remove_parts(std::vector<MergePart> const& parts, std::filesystem::path const& scratch_dir);

} // namespace corvantile::engine
