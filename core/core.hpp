#pragma once

#include "core/core_context.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/streaming/media_start_request.hpp"
#include "core/url/url.hpp"
#include "types/browser_requests.hpp"
#include "types/core_error.hpp"
#include "types/core_event.hpp"
#include "types/interface_requests.hpp"
#include "types/probe_result.hpp"
#include "types/queue.hpp"
#include "types/settings.hpp"
#include "types/site_credential.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantile::runtime {
class BlockingPool;
} // namespace corvantile::runtime

namespace corvantile::core {

// A new plain download as the user interface hands it in.
struct AddDownloadRequest
{
    std::string url; // stored as given
    std::filesystem::path destination;
    types::Uuid queue_id{};
    std::optional<types::Uuid> category_id{};
    std::optional<std::string> cookies{};
    bool start_now = true;
    // What the interface learned by probing the link: applied before the first save.
    std::optional<types::ProbedInfo> probed{};
};

// A change to a download's own speed limit: to `limit` (0: unlimited), or, with none, back to its queue's.
struct OwnLimitChange
{
    std::optional<std::uint64_t> limit;
};

// A change to a download's category: to `category`, or, with none, to no category.
struct CategoryChange
{
    std::optional<types::Uuid> category;
};

// The user's change to a stored download; a field left empty stays as it is.
struct DownloadUpdate
{
    std::optional<OwnLimitChange> speed_limit{};
    std::optional<CategoryChange> category{};
    std::optional<std::filesystem::path> destination{};
    std::optional<types::Uuid> queue_id{};
};

// A file the program fetches for itself (its update files), not a download: one GET by the shared client.
struct HttpsFetch
{
    std::string url;             // https, and so is every redirect followed: anything else is refused unsent
    std::uint64_t max_bytes = 0; // a larger body, announced or received, fails the fetch
    // Written there (created or emptied, mode 0600) instead of answered; left as far as it got on a failure.
    std::optional<std::filesystem::path> file{};
    // For the whole fetch, body included; none: only the client's own limits.
    std::optional<std::chrono::milliseconds> time_limit{};
};

struct CoreParts;

// Core: the one handle through which the shell, the browser server and the core's own tasks reach the download
// core. Its methods are the whole surface the front ends use; the parts behind it (core_parts.hpp) are for the
// core's own code and for tests. Copying it is cheap: every copy shares the same parts.
//
// Thread safety: any copy may be used from any worker thread; the parts keep their own locks.
class Core
{
public:
    explicit Core(std::shared_ptr<CoreParts> parts) noexcept;
    // A handle with no core behind it, only to be assigned (results and slots need a default value).
    Core() = default;

    // Where start-up kept the damaged database it set aside before it started with an empty one; none when the
    // database was sound.
    [[nodiscard]] std::optional<std::filesystem::path> damaged_database_kept_as() const;

    // The pool on which file work runs; none in a core built only for its events.
    [[nodiscard]] runtime::BlockingPool* blocking_pool() const noexcept;

    // A new receiver of the core's events, which sees every event sent from now on.
    [[nodiscard]] runtime::BroadcastReceiver<types::CoreEvent> subscribe() const;

    // Sends on the event channel; an event nobody receives is dropped.
    void emit_event(types::CoreEvent event) const;

    [[nodiscard]] boost::asio::awaitable<types::Settings> get_settings() const;
    // Saves the record, then makes it the scratch-folder choice and the settings in force. A failed save changes
    // nothing; nor does a default folder that differs from the one in force and that check_destination_folder()
    // refuses (InvalidOperation). The folder in force is kept whatever it is, so the other settings can be saved.
    boost::asio::awaitable<types::Result<void>> update_settings(types::Settings settings) const;
    // The stored record of the download; NotFound without one.
    boost::asio::awaitable<types::Result<types::Download>> get_download(types::Uuid id) const;
    // Every stored download with its segments, newest first, as last stored.
    boost::asio::awaitable<types::Result<std::vector<types::Download>>> get_downloads() const;

    // Starts the background tasks that live for the whole run: the queue scheduler, whose first check comes at
    // once, and the queue advance listener, subscribed before that check. Called once, after the front ends have
    // subscribed to the event channel.
    void start_tasks() const;
    // Ends the background tasks and waits for their end; they hold copies of the Core, so they must be stopped
    // before the runtime goes. Nothing starts them again.
    boost::asio::awaitable<void> stop_tasks() const;

    // Stops a download and records "paused" / "cancelled" and announces it, whether or not it was running. A
    // running streaming job is stopped at once; a plain download's task winds down by itself after a pause and is
    // forgotten at once after a cancel. Part and segment files stay for a later resume.
    boost::asio::awaitable<types::Result<void>> pause_download(types::Uuid id) const;
    boost::asio::awaitable<types::Result<void>> cancel_download(types::Uuid id) const;
    // Sets a stored download going, whatever its status or its queue's limit: a streaming link through
    // start_media_download() unless its job runs, a running plain download by unpausing it, any other by a new
    // start with its effective speed limit, segment count, the retry settings and the saved login for the URL its
    // requests go to. NotFound without a record. A stored name too long for the file system is cut first
    // (stored_filename.hpp), as retry_download() does.
    boost::asio::awaitable<types::Result<void>> resume_download(types::Uuid id) const;
    // Starts a stored download again, whatever its status: a streaming link through start_media_download(); any
    // other queued again with its retry count raised, its error cleared and its progress kept only when some
    // segment has bytes (a completed download starts from scratch), saved and announced, then started with its
    // own speed limit (not its queue's). NotFound without a record.
    boost::asio::awaitable<types::Result<void>> retry_download(types::Uuid id) const;
    // Starts a streaming download (or starts one again) and gives its saved record: lists and resolves the stream,
    // stores and announces the record and, to start at once, registers and spawns its job (streaming_job.hpp). A
    // start while the download's job is registered answers the stored record unchanged and does nothing else. A new
    // download (no existing_id) is refused with InvalidOperation when the default folder is not absolute.
    boost::asio::awaitable<types::Result<types::Download>> start_media_download(MediaStartRequest request) const;

    // Stores a new "queued" download under a name free in its folder, announces it and, when asked, starts it
    // in a task of its own. A streaming link goes to start_media_download() instead, with the probed name when one
    // is given, and without the folder, queue and category. A destination check_destination_folder() refuses fails
    // with InvalidOperation before anything else. See add_download.cpp.
    boost::asio::awaitable<types::Result<types::Download>> add_download(AddDownloadRequest request) const;
    // add_download for each request, answered in their order, but the plain downloads saved in one transaction
    // (a failed save fails each of them) and announced and started only once it is committed.
    boost::asio::awaitable<std::vector<types::Result<types::Download>>>
    add_downloads(std::vector<AddDownloadRequest> requests) const;
    // Probes a link with the shared client (link_probe.hpp).
    boost::asio::awaitable<types::Result<types::ProbeResult>> probe_url(url::Url link) const;
    // Fetches a file over https (fetch_https.cpp): answers the body, or "" when it went to the file. Fails with
    // Network (the client's text, a refused URL or redirect, a body over max_bytes), Server for a status other
    // than 200, Io for the file, and Timeout when time_limit passes.
    boost::asio::awaitable<types::Result<std::string>> fetch_https(HttpsFetch fetch) const;
    // Takes in an export document: its downloads, queue files and settings. See import.cpp.
    boost::asio::awaitable<types::Result<void>> import_data(std::string document) const;

    // The saved site logins (credentials.cpp): all of them by domain, one inserted or replaced (a stored creation
    // time kept) and answered as it came, one deleted (an unknown id is no error).
    [[nodiscard]] boost::asio::awaitable<types::Result<std::vector<types::SiteCredential>>> list_credentials() const;
    boost::asio::awaitable<types::Result<types::SiteCredential>>
    save_credential(types::SiteCredential credential) const;
    boost::asio::awaitable<types::Result<void>> delete_credential(types::Uuid id) const;
    // The export document of the stored downloads, the queues and the settings (export_document.hpp).
    [[nodiscard]] boost::asio::awaitable<types::Result<std::string>> export_data() const;

    // The user's changes to stored downloads (download_changes.cpp).
    //
    // Changes a download's own speed limit (stored first, and the running rate at once), then its category, folder
    // and queue in one save. A running download's later saves keep these changes, and its file goes to the new
    // folder. NotFound for an unknown download or queue; InvalidOperation for a folder check_destination_folder()
    // refuses, before anything changes. Nothing moves on disk and nothing is announced.
    boost::asio::awaitable<types::Result<void>> update_download(types::Uuid id, DownloadUpdate update) const;
    // Cancels the download (announced), waits for its run to end, deletes its finished file when `delete_file` and
    // it is completed, removes its part files and the emptied scratch folders, deletes the record and announces the
    // removal. An identifier without a record is no error.
    boost::asio::awaitable<types::Result<void>> delete_download(types::Uuid id, bool delete_file) const;
    // Cancels every running download (announced) and waits for their runs to end, then deletes every record. No
    // queue advance starts a download meanwhile. No file is touched and the removals are not announced.
    boost::asio::awaitable<types::Result<void>> clear_all_downloads() const;
    // Whether a streaming job of the download is registered, or a plain run of it has not ended (a cancelled one
    // winding down included).
    [[nodiscard]] boost::asio::awaitable<bool> is_download_running(types::Uuid id) const;
    // Whether `path` is the file of a stored download, whatever its status: the download's folder joined with its
    // name, folders compared by their components as naming does (filename_folder.hpp: ".." is not resolved).
    [[nodiscard]] boost::asio::awaitable<types::Result<bool>> is_download_file(std::filesystem::path const& path) const;
    // Stores `destination` as the folder of the download's file and announces the record. Moves nothing on disk.
    // NotFound without a record, also once a deletion of it has begun; InvalidOperation for a folder
    // check_destination_folder() refuses.
    boost::asio::awaitable<types::Result<void>> set_download_destination(types::Uuid id,
                                                                         std::filesystem::path destination) const;

    // The queues (queue_operations.cpp).
    // Whole seconds until the queue's schedule next starts it, by the local clock read now; none without a start.
    [[nodiscard]] std::optional<std::int64_t> seconds_until_queue_start(types::Queue const& queue) const;
    // Copies of every queue, in no meaningful order.
    [[nodiscard]] boost::asio::awaitable<std::vector<types::Queue>> list_queues() const;
    // Adds a queue with a fresh id, the name, two downloads at once and the options, then writes its file. A failed
    // write leaves the queue in the registry for this run.
    boost::asio::awaitable<types::Result<types::Queue>> create_queue(std::string name,
                                                                     types::QueueOptions options) const;
    // Merges the options into the queue and writes its file, points its running downloads without a limit of their
    // own at its limit and, when it runs, advances it. NotFound for an unknown queue.
    boost::asio::awaitable<types::Result<types::Queue>> update_queue(types::Uuid id, types::QueueOptions options) const;
    // Moves the queue's downloads to the default queue, forgets the queue and deletes its file. The default queue
    // cannot be deleted.
    boost::asio::awaitable<types::Result<void>> delete_queue(types::Uuid id) const;
    // Starts the queue's run (QueueManager::start_queue_downloads).
    boost::asio::awaitable<types::Result<void>> start_queue(types::Uuid id) const;
    // Ends the queue's run, then pauses its downloads at work, those an advance under way starts included.
    boost::asio::awaitable<types::Result<void>> stop_queue(types::Uuid id) const;

private:
    friend struct CoreParts; // CoreParts::of() hands the parts to the core's own code
    std::shared_ptr<CoreParts> parts_;
};

// Link and name rules the front ends share with the core.
[[nodiscard]] bool is_streaming_link(std::string_view url);
[[nodiscard]] std::optional<types::MediaProtocol> streaming_protocol_of(std::string_view url);
// The name a page title gives a stream's file; none when the title gives none.
[[nodiscard]] std::optional<std::string> media_name_from_page_title(std::string_view page_title);
// Whether a file of the data folder by this name is the core's alone: the database with its journal files and kept
// damaged copies, and the password key's files. A front end that hands out files keeps away from them.
[[nodiscard]] bool is_private_data_file_name(std::string_view name);
// Whether downloads may be saved into `folder`: an absolute path without a NUL character. Fails with
// InvalidOperation "not an absolute folder: \"FOLDER\"" (destination_folder.cpp).
[[nodiscard]] types::Result<void> check_destination_folder(std::filesystem::path const& folder);

// Builds the one Core of a run from the data folder: the event channel, the folders and the folder's lock, the
// password sealer, the database and its migrations, the shared HTTP client, the settings (defaults stored on a
// first run), interrupted downloads turned to "paused", and the queues with the default queue added in memory.
// Starts no background task. A database that SQLite calls damaged while it is opened, brought up to date or first
// read is set aside (storage/damaged_database.hpp) and the core starts on an empty one (damaged_database_kept_as()
// names the kept file); the queue files stay. Any other failure, a locked, busy or read-only database included, is
// the error returned.
boost::asio::awaitable<types::Result<Core>> core_init(std::filesystem::path data_dir, CoreContext context);

} // namespace corvantile::core
