/*
 * Maps Download objects to rows of two tables, downloads and segments, and back. The public
 * coroutines hand a lambda to Persistence, which supplies the Connection; loaded results come back
 * through locals captured by reference, which the suspended coroutine keeps alive. Saving writes a
 * download and its whole segment list in one transaction. Loading reads the two tables with
 * separate queries and joins them in memory by the id text. The narrower updates and the delete
 * treat an id with no row as success.
 */
#include "core/storage/download_rows.hpp"

#include "core/log/log.hpp"
#include "core/storage/database.hpp"
#include "core/storage/row_encoding.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <span>
#include <unordered_map>
#include <utility>

namespace corvantile::storage {

namespace asio = boost::asio;
using types::Download;
using types::Result;
using types::Segment;

namespace {

// Updates in place instead of replacing the row, so the rowid that breaks ties in the listings
// stays the same. created_at is not in the update list: the first save fixes it, and a later save
// with another value leaves it alone.
auto const UpsertDownload = std::string{
    "INSERT INTO downloads (id, url, final_url, filename, destination, size, downloaded, status, queue_id,\n"
    "    category_id, color, error, speed_limit, created_at, completed_at, retry_count, etag, last_modified,\n"
    "    supports_range, cookies)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(id) DO UPDATE SET\n"
    "    url = excluded.url,\n"
    "    final_url = excluded.final_url,\n"
    "    filename = excluded.filename,\n"
    "    destination = excluded.destination,\n"
    "    size = excluded.size,\n"
    "    downloaded = excluded.downloaded,\n"
    "    status = excluded.status,\n"
    "    queue_id = excluded.queue_id,\n"
    "    category_id = excluded.category_id,\n"
    "    color = excluded.color,\n"
    "    error = excluded.error,\n"
    "    speed_limit = excluded.speed_limit,\n"
    "    completed_at = excluded.completed_at,\n"
    "    retry_count = excluded.retry_count,\n"
    "    etag = excluded.etag,\n"
    "    last_modified = excluded.last_modified,\n"
    "    supports_range = excluded.supports_range,\n"
    "    cookies = excluded.cookies"};

// Held as std::string because Connection::prepare and execute take one by reference; a literal
// would build a temporary on each call.
auto const DeleteSegments = std::string{"DELETE FROM segments WHERE download_id = ?"};

auto const InsertSegment =
    std::string{"INSERT INTO segments (download_id, segment_index, start_byte, end_byte, downloaded_bytes, complete,\n"
                "    temp_file_path) VALUES (?, ?, ?, ?, ?, ?, ?)"};

auto const SelectDownload = std::string{"SELECT * FROM downloads WHERE id = ?"};
auto const SelectSegmentsOfDownload =
    std::string{"SELECT * FROM segments WHERE download_id = ? ORDER BY segment_index"};
// Newest first; of two downloads with the same created_at, the one with the higher rowid comes
// first.
auto const SelectAllDownloads = std::string{"SELECT * FROM downloads ORDER BY created_at DESC, rowid DESC"};
// The segment_index order here is what makes each group come out sorted; nothing sorts the
// segments later.
auto const SelectAllSegments = std::string{"SELECT * FROM segments ORDER BY download_id, segment_index"};
auto const SelectQueueDownloads =
    std::string{"SELECT * FROM downloads WHERE queue_id = ? ORDER BY created_at DESC, rowid DESC"};

// error is written each time, so passing none clears an earlier text. completed_at keeps whatever
// it held.
auto const UpdateStatus = std::string{"UPDATE downloads SET status = ?, error = ? WHERE id = ?"};
auto const UpdateStatusCompleted =
    std::string{"UPDATE downloads SET status = ?, error = ?, completed_at = ? WHERE id = ?"};
// Zero matching rows is not an error for an UPDATE, so progress for a segment already gone is
// dropped silently.
auto const UpdateSegmentProgress = std::string{"UPDATE segments\n"
                                               "SET downloaded_bytes = ?, complete = ?\n"
                                               "WHERE download_id = ? AND segment_index = ?"};
auto const UpdateDownloadProgress = std::string{"UPDATE downloads SET downloaded = ? WHERE id = ?"};
auto const DeleteDownload = std::string{"DELETE FROM downloads WHERE id = ?"};
// The literal must match the word types::download_status_name gives for Completed, as that word is
// what the saves store. With a different word the guard would no longer hold back the update.
auto const UpdateStatusUnlessCompleted =
    std::string{"UPDATE downloads SET status = ?, error = NULL WHERE id = ? AND status <> 'completed'"};
auto const SelectCompleted = std::string{"SELECT 1 FROM downloads WHERE id = ? AND status = 'completed'"};

// A NULL or missing column reads as 0 before decoding, and there is no error path, so a segment
// row does not fail the read. temp_file_path is not read.
Segment segment_from_row(Row const& row)
{
    return Segment{
        .index = decode_u32(row.integer("segment_index")),
        .start = decode_u64(row.integer("start_byte")),
        .end = decode_u64(row.integer("end_byte")),
        .downloaded = decode_u64(row.integer("downloaded_bytes")),
        .complete = row.integer("complete") != 0,
    };
}

using SegmentGroups = std::unordered_map<std::string, std::vector<Segment>>;

// Groups the rows by the text of `download_id`, each group in query order.
Result<SegmentGroups> read_segment_groups(Statement& statement)
{
    auto groups = SegmentGroups{};
    // An error partway discards the groups read so far; callers get either the full set or the
    // failure.
    auto const read = statement.for_each_row(
        [&](Row const& row) { groups[row.text("download_id")].push_back(segment_from_row(row)); });
    if (!read) {
        return read.error();
    }
    return groups;
}

// A download row read without its segments, kept with the id text that attaches them.
struct ReadDownload
{
    // The text as stored, since it must equal the download_id of the segments. It also names the
    // row in the log when its id cannot be decoded.
    std::string id_text;
    Result<Download> download;
};

// Keeps two kinds of failure apart: a SQLite error fails the whole call, while a row that does not
// decode becomes an element holding its own error, and reading goes on.
Result<std::vector<ReadDownload>> read_downloads(Statement& statement)
{
    auto downloads = std::vector<ReadDownload>{};
    auto const read = statement.for_each_row([&](Row const& row) {
        downloads.push_back(ReadDownload{row.text("id"), download_from_row(row, {})});
    });
    if (!read) {
        return read.error();
    }
    return downloads;
}

// Attaches each download's segment group; a row that could not be read is left out and logged.
std::vector<Download> attach_segments(std::vector<ReadDownload> rows, SegmentGroups groups)
{
    auto downloads = std::vector<Download>{};
    downloads.reserve(rows.size());
    for (auto& row : rows) {
        if (!row.download) {
            CV_LOG_ERROR(PersistenceLogTarget, "Skipping unreadable download {}: {}", row.id_text,
                         row.download.error());
            continue;
        }
        auto download = std::move(*row.download);
        // extract() takes the group out of the map without copying it and yields an empty handle
        // when there is none, which leaves the segments empty. Groups that match no download are
        // dropped with the map.
        if (auto group = groups.extract(row.id_text)) {
            download.segments = std::move(group.mapped());
        }
        downloads.push_back(std::move(download));
    }
    return downloads;
}

// The row and its segment rows, in the caller's transaction.
Result<void> write_download(Connection& connection, Download const& download)
{
    auto const id = encode_uuid(download.id);
    // The values follow the 20 columns of UpsertDownload in order, as binding goes by position.
    // etag and last_modified are written as NULL and supports_range as 0 on each save;
    // download_from_row does not read them.
    auto upserted = connection.execute(
        UpsertDownload, id, download.url, download.final_url, download.filename, encode_path(download.destination),
        encode_u64(download.size), encode_u64(download.downloaded),
        std::string{types::download_status_name(download.status)}, encode_uuid(download.queue_id),
        encode_uuid(download.category_id), download.color, download.error, encode_u64(download.speed_limit),
        encode_time(download.created_at), encode_time(download.completed_at),
        static_cast<std::int64_t>(download.retry_count), nullptr, nullptr, std::int64_t{0}, download.cookies);
    if (!upserted) {
        return upserted.error();
    }
    // The old set goes first, or segments no longer in the list would remain beside the new ones.
    // With 4 stored and 2 in the download, 2 are left afterwards.
    if (auto deleted = connection.execute(DeleteSegments, id); !deleted) {
        return deleted.error();
    }
    for (auto const& segment : download.segments) {
        auto inserted = connection.execute(InsertSegment, id, static_cast<std::int64_t>(segment.index),
                                           encode_u64(segment.start), encode_u64(segment.end),
                                           encode_u64(segment.downloaded), encode_bool(segment.complete), nullptr);
        if (!inserted) {
            return inserted.error();
        }
    }
    return {};
}

Result<void> save_in_transaction(Connection& connection, std::span<Download const> downloads)
{
    // One transaction for the whole span: either all downloads are stored or none, and there is
    // one commit instead of one per download. An empty span commits an empty transaction.
    auto transaction = Transaction::begin(connection);
    if (!transaction) {
        return transaction.error();
    }
    for (auto const& download : downloads) {
        if (auto written = write_download(connection, download); !written) {
            return written.error(); // the transaction rolls back as it goes
        }
    }
    return transaction->commit();
}

// For 3 downloads the list is ?,?,? and the caller must bind exactly 3 ids. The text depends on
// the count, so each count is a separate statement to the cache.
std::string select_segments_of(std::size_t downloads)
{
    auto placeholders = std::string{};
    for (std::size_t i = 0; i < downloads; ++i) {
        placeholders.append(i == 0 ? "?" : ",?");
    }
    return fmt::format("SELECT * FROM segments WHERE download_id IN ({}) ORDER BY download_id, segment_index",
                       placeholders);
}

} // namespace

// Fails the row when id, queue_id or created_at does not decode. The other fields have no error
// path, so a NULL there does not lose the download.
Result<Download> download_from_row(Row const& row, std::vector<Segment> segments)
{
    auto download = Download{};
    // An unknown status word falls back to Pending, so the download stays loadable.
    download.status =
        types::enum_from_word<types::DownloadStatus>(row.text("status")).value_or(types::DownloadStatus::Pending);
    auto id = decode_uuid(row.text("id"));
    if (!id) {
        return id.error();
    }
    download.id = *id;
    download.url = row.text("url");
    download.final_url = row.optional_text("final_url");
    download.filename = row.text("filename");
    download.destination = std::filesystem::path{row.text("destination")};
    // Goes through optional_integer so that a NULL size is not mistaken for 0; speed_limit below
    // is read the same way.
    download.size = decode_u64(row.optional_integer("size"));
    download.downloaded = decode_u64(row.integer("downloaded"));
    auto queue_id = decode_uuid(row.text("queue_id"));
    if (!queue_id) {
        return queue_id.error();
    }
    download.queue_id = *queue_id;
    download.category_id = decode_optional_uuid(row.optional_text("category_id"));
    download.color = row.optional_text("color");
    download.error = row.optional_text("error");
    download.speed_limit = decode_u64(row.optional_integer("speed_limit"));
    auto created_at = decode_time(row.text("created_at"));
    if (!created_at) {
        return created_at.error();
    }
    download.created_at = *created_at;
    download.completed_at = decode_optional_time(row.optional_text("completed_at"));
    download.retry_count = decode_u32(row.integer("retry_count"));
    download.cookies = row.optional_text("cookies");
    // read_downloads and get_download pass an empty list and attach the segments after a query of
    // their own.
    download.segments = std::move(segments);
    return download;
}

asio::awaitable<Result<void>> save_download(Persistence persistence, Download download)
{
    // The span covers the one parameter, held in the coroutine frame until run() completes, so a
    // single download takes the same path as a list.
    co_return co_await persistence.run([&download](Connection& connection) {
        return save_in_transaction(connection, std::span{&download, 1});
    });
}

asio::awaitable<Result<void>> save_downloads(Persistence persistence, std::vector<Download> downloads)
{
    co_return co_await persistence.run(
        [&downloads](Connection& connection) { return save_in_transaction(connection, downloads); });
}

asio::awaitable<Result<Download>> require_download(Persistence persistence, types::Uuid id)
{
    auto found = co_await get_download(std::move(persistence), id);
    if (!found) {
        co_return found.error();
    }
    // The outer Result tells whether the read worked, the inner optional whether there was a row;
    // the second case is the one that becomes NotFound.
    if (!*found) {
        co_return types::CoreError{types::CoreError::NotFound{id}};
    }
    co_return std::move(**found);
}

asio::awaitable<Result<std::optional<Download>>> get_download(Persistence persistence, types::Uuid id)
{
    // Three outcomes share this variable: empty when no row exists, an error when the row does not
    // decode, otherwise the download. SQLite failures travel through the lambda's own result
    // instead, so that is checked first.
    auto found = std::optional<Result<Download>>{};
    auto const ran = co_await persistence.run([&](Connection& connection) -> Result<void> {
        auto const id_text = encode_uuid(id);
        auto select = connection.prepare(SelectDownload);
        if (!select) {
            return select.error();
        }
        select->bind_all(id_text);
        auto const has_row = select->step();
        if (!has_row) {
            return has_row.error();
        }
        if (!*has_row) {
            return {};
        }
        // Must be read before select moves on, as a Row is tied to the statement's current
        // position. select stays unfinished here, so SQLite keeps its read transaction open and
        // the segment query sees the same state of the database.
        found = download_from_row(select->row(), {});
        auto segments = connection.prepare(SelectSegmentsOfDownload);
        if (!segments) {
            return segments.error();
        }
        segments->bind_all(id_text);
        auto groups = read_segment_groups(*segments);
        if (!groups) {
            return groups.error();
        }
        // A row that did not decode has nothing to attach segments to; its error is returned after
        // the lambda.
        if (*found) {
            if (auto group = groups->extract(id_text)) {
                (*found)->segments = std::move(group.mapped());
            }
        }
        return {};
    });
    if (!ran) {
        co_return ran.error();
    }
    if (!found) {
        co_return std::optional<Download>{};
    }
    // Unlike load_all, which logs and skips such a row, a request for one download reports the
    // error.
    if (!*found) {
        co_return found->error();
    }
    co_return std::optional<Download>{std::move(**found)};
}

asio::awaitable<Result<std::vector<Download>>> load_all(Persistence persistence)
{
    auto downloads = std::vector<Download>{};
    auto const ran = co_await persistence.run([&](Connection& connection) -> Result<void> {
        auto select = connection.prepare(SelectAllDownloads);
        if (!select) {
            return select.error();
        }
        // The rows are collected first and the segments fetched together afterwards: 200 downloads
        // take 2 queries, not 201.
        auto rows = read_downloads(*select);
        if (!rows) {
            return rows.error();
        }
        auto segments = connection.prepare(SelectAllSegments);
        if (!segments) {
            return segments.error();
        }
        auto groups = read_segment_groups(*segments);
        if (!groups) {
            return groups.error();
        }
        downloads = attach_segments(std::move(*rows), std::move(*groups));
        return {};
    });
    if (!ran) {
        co_return ran.error();
    }
    co_return downloads;
}

asio::awaitable<Result<std::vector<Download>>> load_queue_downloads(Persistence persistence, types::Uuid queue_id)
{
    auto downloads = std::vector<Download>{};
    auto const ran = co_await persistence.run([&](Connection& connection) -> Result<void> {
        auto select = connection.prepare(SelectQueueDownloads);
        if (!select) {
            return select.error();
        }
        select->bind_all(encode_uuid(queue_id));
        auto rows = read_downloads(*select);
        if (!rows) {
            return rows.error();
        }
        // Without rows there is nothing to look up, and the IN list would be empty.
        if (rows->empty()) {
            return {};
        }
        auto segments = connection.prepare(select_segments_of(rows->size()));
        if (!segments) {
            return segments.error();
        }
        auto position = 0;
        // Unreadable rows are bound as well: the statement has one placeholder for each element of
        // rows, and one left unbound would read as NULL.
        for (auto const& row : *rows) {
            segments->bind(++position, row.id_text);
        }
        auto groups = read_segment_groups(*segments);
        if (!groups) {
            return groups.error();
        }
        downloads = attach_segments(std::move(*rows), std::move(*groups));
        return {};
    });
    if (!ran) {
        co_return ran.error();
    }
    co_return downloads;
}

asio::awaitable<Result<void>> update_download_status(Persistence persistence,
                                                     types::Uuid id,
                                                     types::DownloadStatus status,
                                                     std::optional<std::string> error)
{
    auto const word = std::string{types::download_status_name(status)};
    auto const id_text = encode_uuid(id);
    // This status alone stamps completed_at; the error value is written here as well.
    if (status == types::DownloadStatus::Completed) {
        co_return co_await persistence.run_making_room([&](Connection& connection) {
            // The moment the statement runs, not the moment the caller began waiting for a connection.
            return connection.execute(UpdateStatusCompleted, word, error, encode_time(persistence.utc_now()), id_text);
        });
    }
    co_return co_await persistence.run_making_room(
        [&](Connection& connection) { return connection.execute(UpdateStatus, word, error, id_text); });
}

// Records a stop unless the download finished first. False means the row is already completed and
// was left as it was; true means it was updated or does not exist.
asio::awaitable<Result<bool>> record_stop(Persistence persistence, types::Uuid id, types::DownloadStatus status)
{
    auto const word = std::string{types::download_status_name(status)};
    auto const id_text = encode_uuid(id);
    auto recorded = true;
    auto const ran = co_await persistence.run_making_room([&](Connection& connection) -> Result<void> {
        if (auto updated = connection.execute(UpdateStatusUnlessCompleted, word, id_text); !updated) {
            return updated.error();
        }
        // Counts the rows matched by the UPDATE just run on this connection, even where the values
        // stayed the same, so it must be read before another write. 0 leaves two cases: completed,
        // or no such row.
        if (sqlite3_changes(connection.handle()) != 0) {
            recorded = true;
            return {};
        }
        auto completed = connection.prepare(SelectCompleted);
        if (!completed) {
            return completed.error();
        }
        completed->bind_all(id_text);
        auto const has_row = completed->step();
        if (!has_row) {
            return has_row.error();
        }
        // A found row is a completed download, so the stop was not recorded. With no row at all
        // there is nothing left to update, and the answer is true.
        recorded = !*has_row;
        return {};
    });
    if (!ran) {
        co_return ran.error();
    }
    co_return recorded;
}

asio::awaitable<Result<void>> update_segment_progress(Persistence persistence,
                                                      types::Uuid id,
                                                      std::uint32_t index,
                                                      std::uint64_t downloaded,
                                                      bool complete)
{
    auto const id_text = encode_uuid(id);
    co_return co_await persistence.run([&](Connection& connection) {
        // The values follow the question marks in the SQL, not the parameter order: the new values
        // first, then the id and index of the WHERE clause.
        return connection.execute(UpdateSegmentProgress, encode_u64(downloaded), encode_bool(complete), id_text,
                                  static_cast<std::int64_t>(index));
    });
}

// Writes the total in the downloads row alone; update_segment_progress does not change it, so a
// caller that needs both kept in step must make both calls.
asio::awaitable<Result<void>>
update_download_progress(Persistence persistence, types::Uuid id, std::uint64_t downloaded)
{
    auto const id_text = encode_uuid(id);
    co_return co_await persistence.run([&](Connection& connection) {
        return connection.execute(UpdateDownloadProgress, encode_u64(downloaded), id_text);
    });
}

// The statement names the downloads table alone, and deleting an id that has no row succeeds too.
asio::awaitable<Result<void>> delete_download_row(Persistence persistence, types::Uuid id)
{
    auto const id_text = encode_uuid(id);
    co_return co_await persistence.run(
        [&](Connection& connection) { return connection.execute(DeleteDownload, id_text); });
}

} // namespace corvantile::storage
