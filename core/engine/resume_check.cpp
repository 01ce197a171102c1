/*
 * Finds the folder that holds a download's earlier part files and corrects the segment records to
 * match them. find_scratch_dir() comes first, since reconcile_segments() looks in one folder only
 * and would count parts lying elsewhere as missing.
 */
#include "core/engine/resume_check.hpp"

#include "core/engine/part_file.hpp"

#include <algorithm>
#include <limits>

namespace corvantile::engine {

namespace {

bool holds_parts(std::filesystem::path const& folder,
                 types::Uuid const& download_id,
                 std::vector<types::Segment> const& segments)
{
    return std::any_of(segments.begin(), segments.end(), [&](types::Segment const& segment) {
        // One existing part is enough, whatever its length.
        return file_length(part_file_path(folder, download_id, segment.index)).has_value();
    });
}

} // namespace

std::filesystem::path find_scratch_dir(types::Uuid const& download_id,
                                       std::vector<types::Segment> const& segments,
                                       std::filesystem::path const& chosen,
                                       std::vector<std::filesystem::path> const& candidates)
{
    if (segments.empty() || holds_parts(chosen, download_id, segments)) {
        return chosen;
    }
    for (auto const& candidate : candidates) {
        if (holds_parts(candidate, download_id, segments)) {
            return candidate;
        }
    }
    return chosen;
}

std::uint64_t reconcile_segments(std::filesystem::path const& scratch_dir,
                                 types::Uuid const& download_id,
                                 std::vector<types::Segment>& segments)
{
    auto on_disk = std::uint64_t{0};
    for (auto& segment : segments) {
        auto const found = file_length(part_file_path(scratch_dir, download_id, segment.index));
        auto const length = found.value_or(0);
        auto const open_end = segment.end == types::Segment::OpenEnd;
        // Both ends are inclusive, so 100 to 199 is 100 bytes. An open end has no bound, and the
        // largest value lets the min below keep the part's length.
        auto const own = open_end ? std::numeric_limits<std::uint64_t>::max() : segment.end - segment.start + 1;
        // The test for a missing file matters for an open end recorded with 0 bytes, where the
        // substitute length 0 would match. Segments not marked complete keep their recorded count.
        if (segment.complete && (!found || (open_end ? length != segment.downloaded : length != own))) {
            segment.complete = false;
            segment.downloaded = std::min(length, own);
        }
        on_disk += std::min(length, own);
    }
    return on_disk;
}

} // namespace corvantile::engine
