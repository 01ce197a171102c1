#pragma once

#include "types/download.hpp"
#include "types/uuid.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace corvantile::types {

// The changes the core announces on its one broadcast channel, one struct per kind of event. Every receiver gets
// its own copy of each event.
namespace event {

struct DownloadProgress
{
    Uuid id{};
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total{}; // absent while no size is known
    std::uint64_t speed = 0;              // bytes per second
    std::optional<std::uint64_t> eta{};   // seconds left
    friend bool operator==(DownloadProgress const&, DownloadProgress const&) = default;
};

struct SegmentProgress
{
    Uuid download_id{};
    std::uint32_t segment_index = 0;
    std::uint64_t downloaded = 0; // bytes of that segment stored so far, its part file's earlier bytes included
    friend bool operator==(SegmentProgress const&, SegmentProgress const&) = default;
};

struct DownloadStatusChanged
{
    Uuid id{};
    DownloadStatus status = DownloadStatus::Pending;
    std::optional<std::string> error{};
    friend bool operator==(DownloadStatusChanged const&, DownloadStatusChanged const&) = default;
};

struct DownloadAdded
{
    Download download;
    friend bool operator==(DownloadAdded const&, DownloadAdded const&) = default;
};

struct DownloadUpdated
{
    Download download;
    friend bool operator==(DownloadUpdated const&, DownloadUpdated const&) = default;
};

struct DownloadRemoved
{
    Uuid id{};
    friend bool operator==(DownloadRemoved const&, DownloadRemoved const&) = default;
};

struct QueueStarted
{
    Uuid id{};
    friend bool operator==(QueueStarted const&, QueueStarted const&) = default;
};

struct QueueCompleted
{
    Uuid id{};
    friend bool operator==(QueueCompleted const&, QueueCompleted const&) = default;
};

struct CredentialRequired
{
    Uuid download_id{};
    std::string domain; // the host that answered 401 or 403, or "unknown"
    std::string url;
    std::uint16_t status_code = 0;
    friend bool operator==(CredentialRequired const&, CredentialRequired const&) = default;
};

// Never sent by the core itself; receivers handle it all the same.
struct Error
{
    std::string message;
    std::string context;
    friend bool operator==(Error const&, Error const&) = default;
};

} // namespace event

using CoreEvent = std::variant<event::DownloadProgress,
                               event::SegmentProgress,
                               event::DownloadStatusChanged,
                               event::DownloadAdded,
                               event::DownloadUpdated,
                               event::DownloadRemoved,
                               event::QueueStarted,
                               event::QueueCompleted,
                               event::CredentialRequired,
                               event::Error>;

// The channel holds this many events for a receiver that falls behind before it reports a lag.
inline auto constexpr CoreEventChannelCapacity = std::size_t{1024};

} // namespace corvantile::types
