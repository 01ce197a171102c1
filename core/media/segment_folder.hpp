#pragma once

#include "types/core_error.hpp"
#include "types/uuid.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::media {

// SegmentFolder: the folder in which a streaming download keeps its segment files between runs.
//
// LAYOUT
//   ".corvantile_downloader_hls_{id}" beside the output file holds "seg_{:06}.ts" per finished segment (0-based
//   index), "seg_{:06}.ts.part" while one is being fetched, the ledger "segments.ledger", and once every segment
//   is joined, the joined stream "joined_stream.ts" until the job has converted or placed it. The ledger's first
//   line names the variant the files belong to (variant_memory.hpp); each further line, "{index} {bytes}", was
//   added when that segment's file was completed.
//
// TRUST
//   A segment counts as done only when its complete name exists with the byte count its ledger line gives: a
//   ".part" file, a complete name without a ledger line (a crash between the rename and the line) or with
//   another size (a truncated file) is fetched again. open() removes what an earlier run left beside its complete
//   segments and the ledger (".part" files, a join's hidden file or joined stream, the live converter's FIFO and
//   output), and when the ledger names another variant, or there is none, it clears the folder: segments of two
//   qualities never meet in one file.
//
// Every call blocks: run them on the blocking pool.
//
// Thread safety: complete() may be called by the segment tasks of one run at a time when serialised by the
//   caller (the job's gate); everything else by one caller.
class SegmentFolder
{
public:
    static auto constexpr LedgerName = std::string_view{"segments.ledger"};
    static auto constexpr JoinedStreamName = std::string_view{"joined_stream.ts"};

    // The folder of `output`'s parent ("." when it has none) joined with ".corvantile_downloader_hls_{id}".
    [[nodiscard]] static std::filesystem::path folder_for(std::filesystem::path const& output, types::Uuid const& id);
    // Where the join leaves the stream of `output`'s download: folder_for() joined with JoinedStreamName.
    [[nodiscard]] static std::filesystem::path joined_stream_for(std::filesystem::path const& output,
                                                                 types::Uuid const& id);
    // "seg_{:06}.ts".
    [[nodiscard]] static std::string segment_name(std::size_t index);

    // Creates the folder with any missing parents and prepares it for a run of `segment_count` segments of the
    // variant `key`. Io on a file-system failure.
    [[nodiscard]] static types::Result<SegmentFolder>
    open(std::filesystem::path folder, std::string const& key, std::size_t segment_count);

    SegmentFolder(SegmentFolder&& other) noexcept;
    SegmentFolder& operator=(SegmentFolder&& other) noexcept;
    SegmentFolder(SegmentFolder const&) = delete;
    SegmentFolder& operator=(SegmentFolder const&) = delete;
    ~SegmentFolder();

    [[nodiscard]] std::filesystem::path const& path() const noexcept { return folder_; }
    [[nodiscard]] std::filesystem::path segment_path(std::size_t index) const;
    [[nodiscard]] std::filesystem::path part_path(std::size_t index) const;
    // The byte count of a segment found done by open() or completed since, else none.
    [[nodiscard]] std::optional<std::uint64_t> done_bytes(std::size_t index) const;

    // Renames the segment's ".part" file to its complete name and adds its ledger line.
    [[nodiscard]] types::Result<void> complete(std::size_t index, std::uint64_t bytes);

private:
    SegmentFolder(std::filesystem::path folder, std::vector<std::optional<std::uint64_t>> done, int ledger_fd) noexcept;

    std::filesystem::path folder_;
    std::vector<std::optional<std::uint64_t>> done_;
    int ledger_fd_ = -1; // open for appending
};

} // namespace corvantile::media
