#pragma once

#include "core/storage/persistence.hpp"
#include "types/core_error.hpp"
#include "types/download.hpp"
#include "types/uuid.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvantile::storage {

class Row;

// Downloads in the database: one `downloads` row per Download plus one `segments` row per segment.
//
// MODEL
//   save_download rewrites the whole record in one transaction (the row upserted, keeping its first
//   `created_at`; the segment rows replaced), so the segment rows are always exactly the list of the last
//   successful save. The three narrow updates are single statements for the engine's frequent writes; none of
//   them checks how many rows it changed. The loaders read the download rows newest first and all the segment
//   rows they need with one more query, attached by id in index order.
//   A row that cannot be read (its id, queue id or creation time does not parse) fails get_download, but the two
//   list loaders skip it, logging its id, so one damaged row cannot hide every other download.
//
// Every operation runs as one job on the handle's pool; SQL failures are CoreError Database. The handle and
// records are taken by value: the coroutines may outlive the caller's expression.

[[nodiscard]] boost::asio::awaitable<types::Result<void>> save_download(Persistence persistence,
                                                                        types::Download download);
// save_download for each of `downloads`, all in one transaction: every one is saved, or none.
[[nodiscard]] boost::asio::awaitable<types::Result<void>> save_downloads(Persistence persistence,
                                                                         std::vector<types::Download> downloads);

// None when no row has that id.
[[nodiscard]] boost::asio::awaitable<types::Result<std::optional<types::Download>>>
get_download(Persistence persistence, types::Uuid id);
// The same, with NotFound when no row has that id.
[[nodiscard]] boost::asio::awaitable<types::Result<types::Download>> require_download(Persistence persistence,
                                                                                      types::Uuid id);

// Every download, newest `created_at` first.
[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<types::Download>>> load_all(Persistence persistence);

// The queue's downloads, newest `created_at` first.
[[nodiscard]] boost::asio::awaitable<types::Result<std::vector<types::Download>>>
load_queue_downloads(Persistence persistence, types::Uuid queue_id);

// Sets the status and the error text (none clears it), even on a full disk (Persistence::run_making_room);
// Completed also sets `completed_at` to now, any other status leaves it as it is.
[[nodiscard]] boost::asio::awaitable<types::Result<void>> update_download_status(Persistence persistence,
                                                                                 types::Uuid id,
                                                                                 types::DownloadStatus status,
                                                                                 std::optional<std::string> error);

// Records a pause or a cancel (`status`, the error text cleared) unless the download has completed, in one
// statement, so a run that records its completion meanwhile keeps it. False when the completed download was kept;
// true when the status was stored or no row has that id.
[[nodiscard]] boost::asio::awaitable<types::Result<bool>>
record_stop(Persistence persistence, types::Uuid id, types::DownloadStatus status);

[[nodiscard]] boost::asio::awaitable<types::Result<void>> update_segment_progress(Persistence persistence,
                                                                                  types::Uuid id,
                                                                                  std::uint32_t index,
                                                                                  std::uint64_t downloaded,
                                                                                  bool complete);

[[nodiscard]] boost::asio::awaitable<types::Result<void>>
update_download_progress(Persistence persistence, types::Uuid id, std::uint64_t downloaded);

// Deletes the row; its segment rows go with it (ON DELETE CASCADE).
[[nodiscard]] boost::asio::awaitable<types::Result<void>> delete_download_row(Persistence persistence, types::Uuid id);

// Builds a Download from a `downloads` row and its segments. An id, queue id or creation time that does not parse
// is Unknown with the parser's message (the first in that order); an unknown status word reads as Pending; a
// category id or completion time that does not parse reads as absent.
[[nodiscard]] types::Result<types::Download> download_from_row(Row const& row, std::vector<types::Segment> segments);

} // namespace corvantile::storage
