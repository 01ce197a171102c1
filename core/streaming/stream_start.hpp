#pragma once

#include "core/http/client.hpp"
#include "core/streaming/media_start_request.hpp"
#include "core/streaming/streaming_job.hpp"
#include "types/core_error.hpp"
#include "types/download.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <functional>

namespace corvantile::core {

// What the streaming start needs besides what it hands the job.
struct StreamStartServices
{
    StreamingJobServices job;
    // The settings' default download folder, asked when a new download is named.
    std::function<boost::asio::awaitable<std::filesystem::path>()> default_folder;
    // Whether the download is being deleted, or has been (DownloadManager::is_removed): nothing of it starts then.
    std::function<boost::asio::awaitable<bool>(types::Uuid)> is_removed;
};

// The streaming road's start, with the download's own `client`: it lists and resolves the stream, names the
// output, stores and announces the record and, to start at once, registers and spawns the job
// (streaming_job.hpp). Answers the record; a start whose download runs already answers its stored record. NotFound,
// and nothing written, for a download that is deleted before its job is registered: a deletion after that stops
// the job instead (download_registry.hpp).
//
// Thread safety: may run any number of times at once; the job registry keeps two jobs of one download apart.
[[nodiscard]] boost::asio::awaitable<types::Result<types::Download>>
start_stream(StreamStartServices services, MediaStartRequest request, http::Client client);

} // namespace corvantile::core
