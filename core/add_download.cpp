// Core::add_download: one link into a stored, uniquely named "queued" download, started at once when asked.
//
// NAME
//   A usable name the interface probed wins; otherwise the link's last segment (or "download"), improved by a
//   probe of our own only when it has no extension. A failed probe never fails the addition. The name is made
//   unique in the destination folder and held reserved until the record is saved, so that two additions into one
//   folder at the same moment get different names.
//
// ONE SAVE
//   The interface's probed size and final URL go into the record before its only save: DownloadAdded carries
//   them, and a start spawned right after can never race a second save of the same record.
//
// BATCH
//   add_downloads names each plain link as add_download does (the names held until the save, so the batch's own
//   links get different names too), saves them all in one transaction, and only then announces and starts each in
//   the links' order. A streaming link goes to its own start, after the plain ones before it are saved.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/link_probe.hpp"
#include "core/log/log.hpp"
#include "core/media/streaming_url.hpp"
#include "core/naming/file_naming.hpp"
#include "core/runtime/spawn.hpp"
#include "core/storage/download_rows.hpp"
#include "types/unicode.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

boost::asio::awaitable<void> auto_start_download(Core core, types::Uuid id)
{
    auto const started = co_await core.resume_download(id);
    if (!started) {
        CV_LOG_WARN(LogTarget, "Failed to auto-start download: {}", types::to_string(started.error()));
    }
}

// The probed name when it sanitizes to one.
std::optional<std::string> usable_probed_name(std::optional<types::ProbedInfo> const& probed)
{
    if (!probed || !probed->filename) {
        return std::nullopt;
    }
    return naming::sanitize_filename(*probed->filename);
}

// The link's own name, or the probe's when the link's has no extension and the probe finds a name.
boost::asio::awaitable<std::string> name_from_link_or_probe(http::Client client, url::Url link)
{
    auto name = naming::filename_from_url(link).value_or(std::string{FallbackFilename});
    if (naming::split_file_extension(name).extension) {
        co_return name;
    }
    auto const probed = co_await probe_link(std::move(client), link);
    if (!probed) {
        CV_LOG_DEBUG(LogTarget, "[add_download] Could not probe '{}' for a better filename ({}), keeping '{}'",
                     link.redacted(), types::to_string(probed.error()), name);
        co_return name;
    }
    if (types::trim_white_space(probed->filename).empty()) {
        co_return name;
    }
    if (probed->filename != name) {
        CV_LOG_INFO(LogTarget, "[add_download] Resolved filename '{}' → '{}' from response headers", name,
                    probed->filename);
    }
    co_return probed->filename;
}

// A plain download's record, named and not yet saved, with the hold on its name.
struct PreparedDownload
{
    types::Download download;
    naming::FilenameReservation reservation;
    bool start_now = false;
};

boost::asio::awaitable<types::Result<PreparedDownload>> prepare_new_download(Core const& core,
                                                                             AddDownloadRequest request)
{
    auto const& parts = CoreParts::of(core);
    auto link = url::Url::parse(request.url);
    if (!link) {
        co_return types::CoreError{types::CoreError::InvalidUrl{request.url}};
    }
    auto wanted = usable_probed_name(request.probed);
    if (!wanted) {
        wanted = co_await name_from_link_or_probe(*parts.client, *link);
    }
    auto reservation = co_await parts.filenames->unique_filename(request.destination, std::move(*wanted));

    auto download = types::new_download(std::move(request.url), std::move(request.destination), request.queue_id);
    download.id = parts.context.new_id();
    download.created_at = parts.persistence.utc_now();
    download.filename = reservation.name();
    download.status = types::DownloadStatus::Queued;
    download.category_id = request.category_id;
    download.cookies = std::move(request.cookies);
    if (request.probed) {
        download.size = request.probed->size;
        download.final_url = request.probed->final_url;
    }
    co_return PreparedDownload{std::move(download), std::move(reservation), request.start_now};
}

// Announces a saved new download and starts it when asked.
void announce_added(Core const& core, types::Download const& download, bool start_now)
{
    core.emit_event(types::event::DownloadAdded{download});
    if (start_now) {
        runtime::spawn_detached(CoreParts::of(core).context.executor, auto_start_download(core, download.id),
                                "auto_start_download");
    }
}

// The prepared downloads of a batch not yet saved, and the place of each one's answer.
struct PendingBatch
{
    std::vector<PreparedDownload> prepared;
    std::vector<std::size_t> slots;
};

// Saves the pending downloads in one transaction, then announces (and starts) each in order; their answers are
// the records, or all the save's error. Empties `pending`.
boost::asio::awaitable<void>
save_batch(Core const& core, PendingBatch& pending, std::vector<types::Result<types::Download>>& results)
{
    if (pending.prepared.empty()) {
        co_return;
    }
    auto records = std::vector<types::Download>{};
    records.reserve(pending.prepared.size());
    for (auto const& prepared : pending.prepared) {
        records.push_back(prepared.download);
    }
    auto const saved = co_await storage::save_downloads(CoreParts::of(core).persistence, std::move(records));
    for (auto i = std::size_t{0}; i < pending.prepared.size(); ++i) {
        auto& prepared = pending.prepared[i];
        prepared.reservation.release();
        if (!saved) {
            results[pending.slots[i]] = saved.error();
            continue;
        }
        announce_added(core, prepared.download, prepared.start_now);
        results[pending.slots[i]] = std::move(prepared.download);
    }
    pending = PendingBatch{};
}

} // namespace

boost::asio::awaitable<types::Result<types::Download>> Core::add_download(AddDownloadRequest request) const
{
    if (auto checked = check_destination_folder(request.destination); !checked) {
        co_return checked.error();
    }
    if (media::is_streaming_url(request.url)) {
        CV_LOG_INFO(LogTarget, "[add_download] Intercepted streaming URL → HLS pipeline");
        auto media = MediaStartRequest{};
        media.master_url = std::move(request.url);
        media.filename = request.probed ? request.probed->filename : std::nullopt;
        media.cookies = std::move(request.cookies);
        media.start_now = request.start_now;
        co_return co_await start_media_download(std::move(media));
    }

    auto prepared = co_await prepare_new_download(*this, std::move(request));
    if (!prepared) {
        co_return prepared.error();
    }
    auto const saved = co_await storage::save_download(parts_->persistence, prepared->download);
    prepared->reservation.release(); // stored now, or never: either way the name needs no holding any more
    if (!saved) {
        co_return saved.error();
    }
    announce_added(*this, prepared->download, prepared->start_now);
    co_return std::move(prepared->download);
}

boost::asio::awaitable<std::vector<types::Result<types::Download>>>
Core::add_downloads(std::vector<AddDownloadRequest> requests) const
{
    auto results = std::vector<types::Result<types::Download>>{};
    results.reserve(requests.size());
    auto pending = PendingBatch{};
    for (auto& request : requests) {
        if (media::is_streaming_url(request.url)) {
            // Its own start saves it: the plain ones before it are saved and announced first, keeping the order.
            co_await save_batch(*this, pending, results);
            results.push_back(co_await add_download(std::move(request)));
            continue;
        }
        auto prepared = co_await prepare_new_download(*this, std::move(request));
        if (!prepared) {
            results.emplace_back(prepared.error());
            continue;
        }
        pending.slots.push_back(results.size());
        results.emplace_back(types::CoreError{types::CoreError::Unknown{"not saved"}}); // replaced by the save
        pending.prepared.push_back(std::move(*prepared));
    }
    co_await save_batch(*this, pending, results);
    co_return results;
}

} // namespace corvantile::core
