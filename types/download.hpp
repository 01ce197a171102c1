#pragma once

#include "types/enum_table.hpp"
#include "types/time.hpp"
#include "types/uuid.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::types {

// Download, Segment and DownloadStatus: one file to fetch, its byte ranges and its state.
//
// These are plain values that own their texts and lists; they are copied whole into events, answers and
// rows. Nothing ties `downloaded` to the segments: the engine keeps both. JSON forms: download_json.hpp.

enum class DownloadStatus
{
    Pending,
    Downloading,
    Paused,
    Completed,
    Failed,
    Queued,
    Cancelled,
    Deleted,
};

template<>
struct EnumTable<DownloadStatus>
{
    static auto constexpr rows = std::array{
        EnumRow<DownloadStatus>{DownloadStatus::Pending, "pending", "Pending"},
        EnumRow<DownloadStatus>{DownloadStatus::Downloading, "downloading", "Downloading"},
        EnumRow<DownloadStatus>{DownloadStatus::Paused, "paused", "Paused"},
        EnumRow<DownloadStatus>{DownloadStatus::Completed, "completed", "Completed"},
        EnumRow<DownloadStatus>{DownloadStatus::Failed, "failed", "Failed"},
        EnumRow<DownloadStatus>{DownloadStatus::Queued, "queued", "Queued"},
        EnumRow<DownloadStatus>{DownloadStatus::Cancelled, "cancelled", "Cancelled"},
        EnumRow<DownloadStatus>{DownloadStatus::Deleted, "deleted", "Deleted"},
    };
};

// The status's text everywhere outside memory ("pending" ... "deleted").
[[nodiscard]] constexpr std::string_view download_status_name(DownloadStatus status) noexcept
{
    return enum_word(status);
}

struct Segment
{
    // `end` of a segment whose download has no known size.
    static auto constexpr OpenEnd = std::numeric_limits<std::uint64_t>::max();

    std::uint32_t index = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0; // inclusive
    std::uint64_t downloaded = 0;
    bool complete = false;

    friend bool operator==(Segment const&, Segment const&) = default;
};

struct Download
{
    Uuid id{};
    std::string url;
    std::optional<std::string> final_url;
    std::string filename;
    std::filesystem::path destination;
    std::optional<std::uint64_t> size;
    std::uint64_t downloaded = 0;
    DownloadStatus status = DownloadStatus::Pending;
    std::vector<Segment> segments;
    Uuid queue_id{};
    std::optional<Uuid> category_id;
    std::optional<std::string> color;
    std::optional<std::string> error;
    std::optional<std::uint64_t> speed_limit; // bytes per second; none: the queue's limit applies
    UtcTime created_at;
    std::optional<UtcTime> completed_at;
    std::uint32_t retry_count = 0;
    std::optional<std::string> cookies; // value of the "Cookie" header

    friend bool operator==(Download const&, Download const&) = default;
};

// A new Pending download: a fresh id, created now, named after the part of `url` after its last "/" (the
// whole url without one, empty when it ends with "/"), no segments and no optional values.
[[nodiscard]] Download new_download(std::string url, std::filesystem::path destination, Uuid queue_id);

} // namespace corvantile::types
