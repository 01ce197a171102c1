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

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/link_probe.hpp"
#include "core/log/log.hpp"
#include "core/media/streaming_url.hpp"
#include "core/naming/file_naming.hpp"
#include "core/runtime/spawn.hpp"
#include "core/storage/download_rows.hpp"
#include "types/unicode.hpp"

#include <optional>
#include <string>
#include <utility>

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

    auto link = url::Url::parse(request.url);
    if (!link) {
        co_return types::CoreError{types::CoreError::InvalidUrl{request.url}};
    }
    auto wanted = usable_probed_name(request.probed);
    if (!wanted) {
        wanted = co_await name_from_link_or_probe(*parts_->client, *link);
    }
    auto reservation = co_await parts_->filenames->unique_filename(request.destination, std::move(*wanted));

    auto download = types::new_download(std::move(request.url), std::move(request.destination), request.queue_id);
    download.id = parts_->context.new_id();
    download.created_at = parts_->persistence.utc_now();
    download.filename = reservation.name();
    download.status = types::DownloadStatus::Queued;
    download.category_id = request.category_id;
    download.cookies = std::move(request.cookies);
    if (request.probed) {
        download.size = request.probed->size;
        download.final_url = request.probed->final_url;
    }
    auto const saved = co_await storage::save_download(parts_->persistence, download);
    reservation.release(); // stored now, or never: either way the name needs no holding any more
    if (!saved) {
        co_return saved.error();
    }
    emit_event(types::event::DownloadAdded{download});
    if (request.start_now) {
        runtime::spawn_detached(parts_->context.executor, auto_start_download(*this, download.id),
                                "auto_start_download");
    }
    co_return download;
}

} // namespace corvantile::core
