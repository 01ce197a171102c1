// Core::import_data: takes in an export document ("downloads", "queues" and "settings"; any other key, the version
// among them, is ignored). The document is parsed first, so a key that an element repeats takes its last value;
// a text whose arrays and objects nest deeper than the records of a document ever do is refused before that.
//
// ORDER AND FAILURES
//   Downloads, then queue files, then the settings, each list in document order. An element that cannot be read
//   is passed over without a word; the first record that cannot be stored ends the import with its error, and
//   what was stored before it stays. Nothing is announced, and the running core's queue registry is left alone:
//   imported queues take effect at the next start-up.
//
// CHECKS ON DOWNLOADS
//   An import document comes from outside, and a stored record is later trusted by a resume. So a record's name
//   loses the bidirectional controls that would let it show as another name, and a record whose file name could
//   leave its folder or break a path, or whose destination is not an absolute path, counts as unreadable. A
//   record that says "downloading" is stored "paused", as start-up turns such records, since no
//   task runs it. A record of a download running now is skipped: its task would write its own record over it.
//
// SECRETS
//   An export leaves the download's cookies and the proxy password out (null). Importing it keeps the cookies
//   stored for the same download, and the stored proxy password when the document names the same proxy (mode,
//   both proxy URLs and the user name): a document from elsewhere never gets the user's password for its proxy.

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/log/log.hpp"
#include "core/naming/file_naming.hpp"
#include "core/storage/download_rows.hpp"
#include "types/download_json.hpp"
#include "types/json/json_depth.hpp"
#include "types/json/json_text.hpp"
#include "types/queue_json.hpp"
#include "types/settings_json.hpp"

#include <fmt/core.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvantile::core {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_core"};

// The reader's "parse error at line L, column C: WHAT" written as "WHAT at line L column C"; any other message
// as it is.
std::string serialization_message(std::string_view message)
{
    auto constexpr Prefix = std::string_view{"parse error at line "};
    auto constexpr ColumnMark = std::string_view{", column "};
    auto constexpr TextMark = std::string_view{": "};
    if (!message.starts_with(Prefix)) {
        return std::string{message};
    }
    auto const rest = message.substr(Prefix.size());
    auto const column = rest.find(ColumnMark);
    auto const text = rest.find(TextMark);
    if (column == std::string_view::npos || text == std::string_view::npos || text < column) {
        return std::string{message};
    }
    auto const line_number = rest.substr(0, column);
    auto const column_number = rest.substr(column + ColumnMark.size(), text - column - ColumnMark.size());
    return fmt::format("{} at line {} column {}", rest.substr(text + TextMark.size()), line_number, column_number);
}

bool is_storable(types::Download const& download)
{
    return !naming::is_unsafe_filename(download.filename) && check_destination_folder(download.destination);
}

boost::asio::awaitable<bool> is_running_now(Core const& core, types::Uuid id)
{
    auto const& parts = CoreParts::of(core);
    auto const plain = co_await parts.manager->is_running(id);
    auto const streaming = co_await parts.streaming_jobs->contains(id);
    co_return plain || streaming;
}

boost::asio::awaitable<types::Result<void>> import_downloads(Core const& core, types::json::Json const& elements)
{
    for (auto const& element : elements) {
        auto read = types::download_from_value(element);
        if (!read) {
            continue;
        }
        read->filename = naming::without_bidi_controls(read->filename);
        if (!is_storable(*read)) {
            continue;
        }
        auto download = std::move(*read);
        auto const running = co_await is_running_now(core, download.id);
        if (running) {
            CV_LOG_WARN(LogTarget, "Import skipped download {}: it is running", download.id);
            continue;
        }
        if (download.status == types::DownloadStatus::Downloading) {
            download.status = types::DownloadStatus::Paused;
        }
        if (!download.cookies) {
            auto stored = co_await storage::get_download(CoreParts::of(core).persistence, download.id);
            if (stored && *stored) {
                download.cookies = std::move((*stored)->cookies);
            }
        }
        if (auto saved = co_await storage::save_download(CoreParts::of(core).persistence, std::move(download));
            !saved) {
            co_return saved.error();
        }
    }
    co_return types::Result<void>{};
}

boost::asio::awaitable<types::Result<void>> import_queues(Core const& core, types::json::Json const& elements)
{
    for (auto const& element : elements) {
        auto read = types::queue_from_value(element);
        if (!read) {
            continue;
        }
        if (auto saved = co_await storage::save_queue_file(*CoreParts::of(core).queue_files, std::move(*read));
            !saved) {
            co_return saved.error();
        }
    }
    co_return types::Result<void>{};
}

bool names_same_proxy(types::ProxySettings const& left, types::ProxySettings const& right)
{
    return left.mode == right.mode && left.http_proxy == right.http_proxy && left.https_proxy == right.https_proxy &&
           left.username == right.username;
}

// The member `key` of the object when it is an array.
types::json::Json const* array_member(types::json::Json const& object, std::string_view key)
{
    auto const found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

} // namespace

boost::asio::awaitable<types::Result<void>> Core::import_data(std::string document) const
{
    if (types::json::nests_deeper_than(document, types::json::MaxJsonNesting)) {
        co_return types::CoreError{types::CoreError::Serialization{
            fmt::format("arrays and objects nest deeper than {}", types::json::MaxJsonNesting)}};
    }
    auto const parsed = types::json::parse_json_text(document, types::json::TextRule::WholeText);
    if (!parsed) {
        co_return types::CoreError{types::CoreError::Serialization{serialization_message(parsed.error().message)}};
    }
    auto const& root = parsed->value;
    if (!root.is_object()) {
        co_return types::Result<void>{};
    }
    if (auto const* downloads = array_member(root, "downloads")) {
        if (auto imported = co_await import_downloads(*this, *downloads); !imported) {
            co_return imported.error();
        }
    }
    if (auto const* queues = array_member(root, "queues")) {
        if (auto imported = co_await import_queues(*this, *queues); !imported) {
            co_return imported.error();
        }
    }
    if (auto const found = root.find("settings"); found != root.end()) {
        if (auto read = types::settings_from_value(*found)) {
            auto imported = std::move(*read);
            if (!imported.proxy.password) {
                auto const current = co_await get_settings();
                if (names_same_proxy(imported.proxy, current.proxy)) {
                    imported.proxy.password = current.proxy.password;
                }
            }
            co_return co_await update_settings(std::move(imported));
        }
    }
    co_return types::Result<void>{};
}

} // namespace corvantile::core
