/*
 * Builds a list of sample events whose payloads come almost entirely from the code that sends
 * them, so the samples follow any change in that code. Small helpers bring each sender to the
 * wanted state with fixed input: a log record, a dialog emitted into a FakeHost, a delivery queue
 * that overflows, a filled media request. program_event_samples then labels each payload with its
 * event name and variant.
 */
#include "tests/desktop/program_event_samples.hpp"

#include "apps/desktop/browser_server/dialog_payloads.hpp"
#include "apps/desktop/download_dialog.hpp"
#include "apps/desktop/program/bridge/delivery_queue.hpp"
#include "apps/desktop/program/operations/menu_events.hpp"
#include "core/log/log_forward_layer.hpp"
#include "tests/desktop/fake_host.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace corvantile::test {

namespace {

namespace browser = desktop::browser;

// The links and the other inputs here are constants, with no clock or random id among them, so
// that repeated runs feed the senders the same values.
auto constexpr Link = std::string_view{"https://files.example.com/iso/debian-12.iso"};
auto constexpr StreamLink = std::string_view{"https://media.example.com/lectures/42/master.m3u8"};

// Goes through the log forwarder's own payload function and returns its JSON as text. The record
// is used up within the call, so the caller's fields need to live only that long.
std::string backend_log(log::Metadata const& metadata, std::span<log::Field const> fields)
{
    return log::backend_log_payload(log::Record{metadata, fields}).dump();
}

// What the deep-link and popup dialog emits for `url`.
std::string dialog_for(std::optional<std::string> const& url)
{
    auto app = FakeHost{};
    // A refused event would leave no payload to sample, so this throws and does not return an
    // empty one.
    if (!desktop::emit_download_dialog(app, url)) {
        throw std::logic_error("the fake host refused an event");
    }
    // at() throws if nothing was recorded, where operator[] would read past the end.
    return app.events().at(0).payload;
}

// What the delivery queue hands over after dropping two events.
std::string events_dropped()
{
    // With room for one event, pushing 1, 2 and 3 drops the first two and keeps the third.
    // take_all puts the notice about the loss last, so back() is that notice and not event 3.
    auto queue = desktop::host::DeliveryQueue{{}, 1};
    for (auto const* payload : {"1", "2", "3"}) {
        queue.push_event(desktop::host::EventDelivery{"download-progress", payload});
    }
    // std::get throws if the last delivery is not an event, so a reply can't be mistaken for the
    // notice.
    return std::get<desktop::host::EventDelivery>(queue.take_all().back()).payload_json;
}

// Fills in a stream with its page, title and referrer. Members not set here keep the defaults of
// MediaDownloadRequest.
types::MediaDownloadRequest media_request()
{
    auto request = types::MediaDownloadRequest{};
    request.media.id = "tab-7-media-1";
    request.media.page_url = "https://media.example.com/lectures/42";
    request.media.page_title = "Lecture 42";
    request.media.master_url = StreamLink;
    request.media.protocol = types::MediaProtocol::Hls;
    request.media.filename = "master.m3u8";
    request.media.referrer = "https://media.example.com/lectures/42";
    request.variant_index = 1;
    return request;
}

} // namespace

std::vector<ProgramEventSample> program_event_samples()
{
    auto constexpr Target = std::string_view{"corvantile_core::engine::manager"};
    // The record with a place: it has a target, a file and a line. Its counterpart below has none
    // of them, which gives the event's second form.
    auto const placed = log::Metadata{log::Level::Info,          Target, "event core/engine/manager.cpp:42", Target,
                                      "core/engine/manager.cpp", 42};
    // One field of each kind the payload has to carry: text, an unsigned integer, a fraction and a
    // boolean.
    auto const fields = std::array{
        log::Field{"message", log::DebugText{"Download finished"}},
        log::Field{"segments", std::uint64_t{3}},
        log::Field{"ratio", 0.5},
        log::Field{"resumed", true},
    };
    auto const unplaced = log::Metadata{log::Level::Trace, "", "tick", {}, {}, {}};

    auto constexpr Dialog = std::string_view{"show-new-download-dialog"};
    // Event name and variant together are different for each entry; the dialog event alone appears
    // in six variants. A payload is JSON text even where there is nothing to say, hence "null" for
    // window-close-requested.
    return {
        {"backend-log", "", backend_log(placed, fields)},
        {"backend-log", "-without-place", backend_log(unplaced, {})},
        {std::string{Dialog}, "-deep-link", dialog_for(std::string{Link})},
        {std::string{Dialog}, "-empty", dialog_for(std::nullopt)},
        {std::string{Dialog}, "-extension",
         browser::show_dialog_payload(
             types::ShowDialogRequest{std::string{Link}, "https://files.example.com/", std::nullopt, "session=abc"})},
        {std::string{Dialog}, "-extension-stream",
         browser::show_dialog_payload(
             types::ShowDialogRequest{std::string{StreamLink}, std::nullopt, "Lecture 42", std::nullopt})},
        {std::string{Dialog}, "-media", browser::media_dialog_payload(media_request())},
        {std::string{Dialog}, "-one-of-batch", browser::single_link_payload(std::string{Link}, std::nullopt)},
        {std::string{browser::BatchDownloadDialogEvent}, "",
         browser::batch_payload({"https://files.example.com/a.iso", "https://files.example.com/b.iso"})},
        {"window-close-requested", "", "null"},
        {std::string{desktop::host::MenuActionEvent}, "", desktop::host::menu_action_payload("new-download")},
        {std::string{desktop::host::TrayClickEvent}, "", desktop::host::tray_click_payload("corvantile-tray")},
        {std::string{desktop::host::EventsDroppedEvent}, "", events_dropped()},
    };
}

} // namespace corvantile::test
