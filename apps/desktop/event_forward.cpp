/*
 * Translates core events into named JSON messages and pumps them to the host.
 * subscribe_core_events obtains a receiver, which forward_core_events then owns and drains. For
 * each event, ui_event_name looks up the name by the variant's index, and ui_event_message picks a
 * payload_of overload by the variant's type and wraps its result. The Names table therefore has to
 * match the variant's order, and a new kind of event needs both a row there and an overload.
 */
#include "apps/desktop/event_forward.hpp"

#include "core/log/log.hpp"
#include "types/download_json.hpp"
#include "types/json/json_text.hpp"

#include <array>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvantile::desktop {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::state"};

using types::json::Json;
namespace event = types::event;

struct EventNames
{
    std::string_view event; // the page's event name
    std::string_view type;  // the variant's name
};

// In the order of the CoreEvent alternatives.
auto constexpr Names = std::array{
    EventNames{"download-progress", "DownloadProgress"},
    EventNames{"segment-progress", "SegmentProgress"},
    EventNames{"download-status", "DownloadStatusChanged"},
    EventNames{"download-added", "DownloadAdded"},
    EventNames{"download-updated", "DownloadUpdated"},
    EventNames{"download-removed", "DownloadRemoved"},
    EventNames{"queue-started", "QueueStarted"},
    EventNames{"queue-completed", "QueueCompleted"},
    EventNames{"credential-required", "CredentialRequired"},
    EventNames{"core-error", "Error"},
};
// This checks the number of rows but not their order: a new alternative in the middle of the
// variant needs its row at the same position, or later events go out under the wrong name.
static_assert(Names.size() == std::variant_size_v<types::CoreEvent>);

Json id_value(types::Uuid const& id)
{
    return Json(types::uuid_to_string(id));
}

template<class T>
Json optional_value(std::optional<T> const& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// in_place_value selects the value side explicitly, so no implicit conversion decides between
// value and error.
types::WriteResult<Json> written(Json value)
{
    return types::WriteResult<Json>{boost::system::in_place_value, std::move(value)};
}

// The payload_of overloads list their keys in ascending byte order, the order the message
// promises. Upper case sorts before lower case, so "downloadId" comes ahead of "downloaded" in the
// segment payload.
Json payload_of(event::DownloadProgress const& progress)
{
    return Json{{"downloaded", progress.downloaded},
                {"eta", optional_value(progress.eta)},
                {"id", id_value(progress.id)},
                {"speed", progress.speed},
                {"total", optional_value(progress.total)}};
}

Json payload_of(event::SegmentProgress const& progress)
{
    return Json{{"downloadId", id_value(progress.download_id)},
                {"downloaded", progress.downloaded},
                {"segmentIndex", progress.segment_index}};
}

Json payload_of(event::DownloadStatusChanged const& changed)
{
    return Json{{"error", optional_value(changed.error)},
                {"id", id_value(changed.id)},
                {"status", types::download_status_name(changed.status)}};
}

// Shared by the added and updated events. Converting a download can fail, so these two overloads
// return a WriteResult while the others return plain Json.
types::WriteResult<Json> download_payload(types::Download const& download)
{
    auto value = types::download_to_value(download);
    if (!value) {
        return std::move(value).error();
    }
    return written(Json{{"download", std::move(*value)}});
}

types::WriteResult<Json> payload_of(event::DownloadAdded const& added)
{
    return download_payload(added.download);
}

types::WriteResult<Json> payload_of(event::DownloadUpdated const& updated)
{
    return download_payload(updated.download);
}

Json payload_of(event::DownloadRemoved const& removed)
{
    return Json{{"id", id_value(removed.id)}};
}

Json payload_of(event::QueueStarted const& started)
{
    return Json{{"id", id_value(started.id)}};
}

Json payload_of(event::QueueCompleted const& completed)
{
    return Json{{"id", id_value(completed.id)}};
}

Json payload_of(event::CredentialRequired const& required)
{
    return Json{{"domain", required.domain},
                {"downloadId", id_value(required.download_id)},
                {"statusCode", required.status_code},
                {"url", required.url}};
}

Json payload_of(event::Error const& error)
{
    return Json{{"context", error.context}, {"message", error.message}};
}

} // namespace

std::string_view ui_event_name(types::CoreEvent const& event) noexcept
{
    // Index 2, for example, reads the third row and gives "download-status". The view points into
    // the constant table, so it outlives the event.
    return Names[event.index()].event;
}

types::WriteResult<std::string> ui_event_message(types::CoreEvent const& event)
{
    auto payload = std::visit(
        [](auto const& alternative) -> types::WriteResult<Json> {
            // The overloads return two different types; plain Json is wrapped here so that every
            // branch of the visit has the same return type. An alternative that no overload
            // accepts stops the build.
            if constexpr (std::is_same_v<decltype(payload_of(alternative)), Json>) {
                return written(payload_of(alternative));
            } else {
                return payload_of(alternative);
            }
        },
        event);
    if (!payload) {
        return std::move(payload).error();
    }
    // A queue start becomes {"payload":{"id":"..."},"type":"QueueStarted"}; "payload" is set first
    // to keep the keys in byte order.
    auto message = Json::object();
    message["payload"] = std::move(*payload);
    message["type"] = Names[event.index()].type;
    return types::WriteResult<std::string>{boost::system::in_place_value, types::json::dump_compact(message)};
}

boost::asio::awaitable<std::optional<CoreEventReceiver>> subscribe_core_events(CoreSlot const& slot)
{
    // `slot` is a reference, so it must stay alive until this coroutine has finished.
    auto const core = co_await slot.core();
    if (!core) {
        co_return std::nullopt;
    }
    co_return core->subscribe();
}

// Both parameters are taken by value: the coroutine shares ownership of the host and owns the
// receiver for as long as it runs.
boost::asio::awaitable<void> forward_core_events(std::shared_ptr<host::Host> host, CoreEventReceiver receiver)
{
    for (;;) {
        auto received = co_await receiver.recv();
        // `event` points into `received`, so it is valid for this round of the loop only.
        if (auto const* event = std::get_if<types::CoreEvent>(&received)) {
            auto const name = ui_event_name(*event);
            auto message = ui_event_message(*event);
            // A message that could not be built is recast as an emit error, so the one check below
            // logs both kinds of failure and the loop goes on to the next event.
            auto emitted = message ? host->emit(name, std::move(*message))
                                   : host::EmitResult{host::EmitError{message.error().message}};
            if (!emitted) {
                CV_LOG_WARN(LogTarget, "Failed to emit event {}: {}", name, emitted.error().message);
            }
        } else if (auto const* lagged = std::get_if<runtime::BroadcastLagged>(&received)) {
            // The skipped events are not sent again; only their number reaches the log.
            CV_LOG_WARN(LogTarget, "Event receiver lagged by {} messages", lagged->skipped);
        } else {
            // Neither an event nor a lag report, so the channel has closed; this is the loop's
            // only return.
            CV_LOG_INFO(LogTarget, "Event channel closed, stopping forwarding");
            co_return;
        }
    }
}

} // namespace corvantile::desktop
