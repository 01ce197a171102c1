/*
 * Turns core events into the JSON texts of the WebSocket feed and recognises a text ping.
 * ws_event_message visits the event, overload resolution picks the ws_message_of for its type, and
 * the resulting object is dumped compactly. The objects keep insertion order, so the order of the
 * assignments is the order of the keys sent.
 */
#include "apps/desktop/browser_server/ws_messages.hpp"

#include "types/json/json_text.hpp"
#include "types/unicode.hpp"

namespace corvantile::desktop::browser {

namespace {

using types::json::OrderedJson;
namespace event = types::event;

OrderedJson message_of(std::string_view type)
{
    auto message = OrderedJson::object();
    message["type"] = type;
    return message;
}

// Leaves the key out when there is no value; assigning the optional's content only when present is
// what keeps null off the wire.
template<class T>
void set_if(OrderedJson& message, std::string_view key, std::optional<T> const& value)
{
    if (value) {
        message[std::string{key}] = *value;
    }
}

std::optional<OrderedJson> ws_message_of(event::DownloadProgress const& progress)
{
    auto message = message_of("progress");
    message["id"] = types::uuid_to_string(progress.id);
    message["downloaded"] = progress.downloaded;
    set_if(message, "total", progress.total);
    message["speed"] = progress.speed;
    set_if(message, "eta", progress.eta);
    return message;
}

std::optional<OrderedJson> ws_message_of(event::DownloadStatusChanged const& changed)
{
    auto message = message_of("status_changed");
    message["id"] = types::uuid_to_string(changed.id);
    message["status"] = types::download_status_name(changed.status);
    set_if(message, "message", changed.error);
    return message;
}

std::optional<OrderedJson> ws_message_of(event::DownloadAdded const& added)
{
    auto const& download = added.download;
    auto message = message_of("download_added");
    message["id"] = types::uuid_to_string(download.id);
    set_if(message, "total", download.size);
    message["status"] = types::download_status_name(download.status);
    message["message"] = download.filename;
    return message;
}

std::optional<OrderedJson> ws_message_of(event::Error const& error)
{
    auto message = message_of("error");
    message["message"] = error.message;
    return message;
}

// Catches each event type without an overload of its own, because a non-template function wins
// over a template when both fit equally. A newly added event type therefore compiles and sends
// nothing until it gets an overload above.
template<class Other>
std::optional<OrderedJson> ws_message_of(Other const& /*event*/)
{
    return std::nullopt;
}

} // namespace

std::optional<std::string> ws_event_message(types::CoreEvent const& event)
{
    auto const message = std::visit([](auto const& alternative) { return ws_message_of(alternative); }, event);
    if (!message) {
        return std::nullopt;
    }
    return types::json::dump_compact(*message);
}

bool is_ping_text(std::string_view text)
{
    // Accepts the bare word and its JSON string form, so " ping\n" counts while "ping 1" does not.
    auto const trimmed = types::trim_white_space(text);
    return trimmed == "ping" || trimmed == "\"ping\"";
}

} // namespace corvantile::desktop::browser
