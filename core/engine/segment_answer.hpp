#pragma once

#include "types/core_error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvantile::http {
class Headers;
}

namespace corvantile::engine {

// What a segment worker asked the server for.
struct SegmentAsk
{
    std::uint32_t index = 0;
    std::uint64_t segment_start = 0;
    std::uint64_t offset = 0;                     // the first byte asked for
    std::optional<std::uint64_t> last{};          // the last byte asked for; none: up to the end of the file
    bool open_end = false;                        // the segment's end is not recorded
    std::optional<std::uint64_t> download_size{}; // the size the plan was made for; none (or 0) when not known

    // Whether the request carried a Range header.
    [[nodiscard]] bool ranged() const noexcept { return last.has_value() || offset > 0; }
};

enum class TotalSource
{
    None,
    ContentRange,
    ContentLength,
};

// An answer whose body the worker may store.
struct UsableAnswer
{
    // The last byte (of the file) this body should deliver; none when the end of the body decides.
    std::optional<std::uint64_t> last_byte{};
    // A body that goes beyond last_byte shows a different file (a whole-file answer), not a server quirk.
    bool excess_means_change = false;
    // The file's total size, learned only for an open-ended segment.
    std::optional<std::uint64_t> total{};
    TotalSource total_source = TotalSource::None;
    // The segment already holds every byte: an open end asked from the file's size was refused (416).
    bool already_complete = false;

    friend bool operator==(UsableAnswer const&, UsableAnswer const&) = default;
};

// The server no longer serves the file the plan was made for: it ignores byte ranges where the segment needs
// them, or its total differs from the recorded size. The download starts over.
struct ResourceChanged
{
    std::uint16_t status = 0;
    std::string reason;
    bool ranges_ignored = false;

    friend bool operator==(ResourceChanged const&, ResourceChanged const&) = default;
};

using SegmentAnswer = std::variant<UsableAnswer, ResourceChanged, types::CoreError>;

// Judges the status and headers of a segment request's answer. `final_url` is the URL that answered.
//
//   401, 403                 AuthRequired naming the host and URL that answered
//   206                      its Content-Range must start at the offset (else a Server error); a total other than
//                            the recorded size is a change; the body ends at the range's last byte (never past
//                            the asked last byte); an earlier end leaves the rest to another request
//   other 2xx                usable when nothing was asked by range, or when the segment is the whole file from
//                            byte 0 (a server that ignores ranges answers so); a length other than the recorded
//                            size is a change; anything else is ranges ignored, a change
//   416                      to "bytes=N-" with the file's size N: the open-ended segment is already complete;
//                            with a size other than the recorded one (or below N): a change
//   any other status         Server "Failed to download segment {}"
[[nodiscard]] SegmentAnswer
check_segment_answer(SegmentAsk const& ask, unsigned status, http::Headers const& headers, std::string_view final_url);

} // namespace corvantile::engine
