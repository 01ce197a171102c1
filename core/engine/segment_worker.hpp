#pragma once

#include "core/engine/download_control.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/engine/request_auth.hpp"
#include "core/engine/segment_answer.hpp"
#include "core/http/client.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/persistence.hpp"
#include "types/core_error.hpp"
#include "types/core_event.hpp"
#include "types/download.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvantile::runtime {
class BlockingPool;
}

namespace corvantile::engine {

// The log target of segment workers.
inline auto constexpr SegmentWorkerLogTarget = std::string_view{"corvantile_core::engine::segment_worker"};

// Everything one segment worker is built from.
struct SegmentWorkerParts
{
    types::Uuid download_id;
    types::Segment segment;
    std::string url; // the download's final URL when known, else its URL
    std::filesystem::path scratch_dir;
    // The size the download's plan was made for; the server's totals are checked against it.
    std::optional<std::uint64_t> download_size;
    http::Client client;
    RateLimiter limiter;                         // the download's own
    std::optional<RateLimiter> global_limiter{}; // shared by every transfer; none: no global bucket
    storage::Persistence persistence;
    runtime::Broadcast<types::CoreEvent> event_tx;
    std::shared_ptr<DownloadControl> control;
    RequestAuth auth;
    runtime::BlockingPool* blocking = nullptr;
    runtime::Clock* clock = nullptr;
};

// The segment holds all its bytes. `total_size` is set when an open-ended segment learned the file's size.
struct SegmentDone
{
    std::optional<std::uint64_t> total_size;
    std::uint64_t bytes = 0; // the segment's bytes in its part file
    std::filesystem::path temp_path;

    friend bool operator==(SegmentDone const&, SegmentDone const&) = default;
};

using SegmentResult = std::variant<SegmentDone, ResourceChanged, types::CoreError>;

// SegmentWorker: fetches one segment of a download into its part file.
//
// MODEL
//   The part file holds the segment's bytes from its start; the worker resumes from its length (a part longer
//   than the segment is cut to it, an empty one restarts the segment), asks for the rest with a Range header and
//   stores each chunk through the download's rate limiter and the global one (rate_limits.hpp), charged for every
//   byte. An answer that covers less
//   than asked (a 206 ending early) is followed by a request for the rest; a body that ends short of what its
//   answer promised is a Network error. Nothing is ever written past the segment's end.
//
//   Each chunk is written on the blocking pool straight from the client's body buffer (Response::peek), with no
//   copy of ours; the client goes on filling the rest of that buffer during the write. A pause or cancel is seen
//   within StopPollInterval wherever the worker waits (stoppable.hpp); the chunk in hand is then dropped
//   unwritten.
//
//   Progress: SegmentProgress at most every 300 ms and the segment's row at most every 2 s, both tested after a
//   written chunk; the row is written complete at the end, and incomplete when a pause or cancel stops the
//   worker. The download's byte counter grows by exactly the bytes written in this run.
//
// RESULTS
//   SegmentDone; ResourceChanged (the answer shows the plan no longer fits the file); or a CoreError: Paused or
//   Cancelled (seen when a body item arrived or while waiting; progress saved first), AuthRequired, Server,
//   Network, Io, or the Database error of a progress save.
//
// Thread safety: a worker is consumed by one run(); it shares only the thread-safe parts it was given.
class SegmentWorker
{
public:
    // Takes the parts over and names the part file; no input or output.
    explicit SegmentWorker(SegmentWorkerParts parts);

    [[nodiscard]] std::filesystem::path const& temp_path() const noexcept { return temp_path_; }

    // Consumes the worker.
    [[nodiscard]] static boost::asio::awaitable<SegmentResult> run(SegmentWorker worker);

private:
    SegmentWorkerParts parts_;
    std::filesystem::path temp_path_;
};

} // namespace corvantile::engine
