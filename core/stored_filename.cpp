/*
 * Renames a stored download whose name exceeds the limits, in the order reserve, store, update the
 * caller's copy, announce. Names that already fit return before anything is awaited.
 */
#include "core/stored_filename.hpp"

#include "core/core_parts.hpp"
#include "core/log/log.hpp"
#include "core/naming/file_naming.hpp"

#include <string>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

} // namespace

boost::asio::awaitable<types::Result<void>> fit_stored_filename(Core const& core, types::Download& download)
{
    auto fitted = naming::fit_filename_limits(download.filename);
    if (fitted == download.filename) {
        co_return types::Result<void>{};
    }
    auto const running = co_await core.is_download_running(download.id);
    if (running) {
        co_return types::Result<void>{};
    }
    auto const& parts = CoreParts::of(core);
    // The reservation lives until the coroutine ends, so the name stays reserved while the record
    // is stored; `name` and the edit refer to it.
    auto reservation = co_await parts.filenames->unique_filename(download.destination, std::move(fitted), download.id);
    auto const& name = reservation.name();
    auto const edit = DownloadManager::RecordEdit{[&name](types::Download& record) {
        record.filename = name;
        return LimitChange::unchanged();
    }};
    auto edited = co_await parts.manager->edit_download(download.id, edit);
    if (!edited) {
        co_return edited.error();
    }
    CV_LOG_INFO(LogTarget, "Download {}: its name is cut to fit the file system: '{}'", download.id, name);
    // Changed only after the record is stored, so a failed edit leaves the caller's copy with its
    // old name.
    download.filename = name;
    core.emit_event(types::event::DownloadUpdated{std::move(*edited)});
    co_return types::Result<void>{};
}

} // namespace corvantile::core
