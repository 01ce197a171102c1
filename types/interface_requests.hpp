#pragma once

#include "types/uuid.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvantile::types {

// Records that arrive from the user interface inside command arguments: ProbedInfo, BatchDownloadRequest
// and DownloadUpdates. They are only read, never written. Readers: interface_requests_json.hpp.

// What the interface learned by probing a link; every field may be missing.
struct ProbedInfo
{
    std::optional<std::string> final_url;
    std::optional<std::uint64_t> size;
    std::optional<std::string> filename;

    friend bool operator==(ProbedInfo const&, ProbedInfo const&) = default;
};

struct BatchDownloadRequest
{
    std::string url;
    std::optional<ProbedInfo> probed_info;

    friend bool operator==(BatchDownloadRequest const&, BatchDownloadRequest const&) = default;
};

// A partial change of a download. The outer optional says whether the key was given at all; for
// `speed_limit` and `category_id` an empty inner value (the key given as null) removes the download's own
// value. A null `destination` or `queue_id` changes nothing.
struct DownloadUpdates
{
    std::optional<std::optional<std::uint64_t>> speed_limit;
    std::optional<std::optional<std::string>> category_id;
    std::optional<std::filesystem::path> destination;
    std::optional<Uuid> queue_id; // object form only; the array form keeps its three elements

    friend bool operator==(DownloadUpdates const&, DownloadUpdates const&) = default;
};

} // namespace corvantile::types
