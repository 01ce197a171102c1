/*
 * Turns queued deliveries into JSON text for the page, one batch at a time. Pushes go straight to
 * the queue; collect() takes from it, drops replies to earlier documents and appends the rest to
 * batch_, which take_batch() wraps as an array and empties. Neither page_ready() nor take_batch()
 * collects, so the caller must run collect() after them to move what is still queued.
 */
#include "apps/desktop/program/bridge/page_delivery.hpp"

#include "core/log/log.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <iterator>
#include <utility>
#include <variant>

namespace corvantile::desktop::host {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};

// Quotes and escapes the text as a JSON string; invalid UTF-8 is replaced, where the default
// handler would throw.
std::string json_text(std::string_view text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

PageDelivery::PageDelivery(std::function<void()> wake, std::size_t event_capacity, std::size_t event_bytes)
    : queue_(std::move(wake), event_capacity, event_bytes)
{}

void PageDelivery::push_event(EventDelivery event)
{
    queue_.push_event(std::move(event));
}

void PageDelivery::push_reply(ReplyDelivery reply)
{
    queue_.push_reply(std::move(reply));
}

void PageDelivery::new_document()
{
    ++document_;
    ready_ = false;
    failure_logged_ = false;
    // Only the collected text is cleared here. Replies to the old document may still be queued,
    // and collect() skips them by their document number.
    batch_.clear();
}

void PageDelivery::page_ready()
{
    ready_ = true;
}

bool PageDelivery::collect()
{
    if (has_batch()) {
        return true; // the page has not asked for it yet; the next take waits in the queue
    }
    auto const taken = ready_ ? queue_.take_all() : queue_.take_replies();
    for (auto const& delivery : taken) {
        auto const* reply = std::get_if<ReplyDelivery>(&delivery);
        if (reply != nullptr && reply->document != document_) {
            continue; // answers a page that is gone
        }
        // The comma comes after the skip above, so a dropped reply leaves no stray separator.
        if (!batch_.empty()) {
            batch_ += ',';
        }
        auto out = std::back_inserter(batch_);
        if (reply == nullptr) {
            auto const& event = std::get<EventDelivery>(delivery);
            // The payload goes in unquoted, as does a successful reply's value below, so each must
            // already be JSON; one bad text would spoil the whole array. Names and error texts are
            // plain and pass through json_text.
            fmt::format_to(out, R"({{"event":{},"payload":{}}})", json_text(event.name), event.payload_json);
        } else if (reply->reply.ok) {
            fmt::format_to(out, R"({{"id":{},"ok":true,"value":{}}})", reply->call_id, reply->reply.text);
        } else {
            fmt::format_to(out, R"({{"id":{},"ok":false,"value":{}}})", reply->call_id, json_text(reply->reply.text));
        }
    }
    return has_batch();
}

std::string PageDelivery::take_batch()
{
    // An empty batch gives "[]".
    auto batch = fmt::format("[{}]", batch_);
    batch_.clear();
    return batch;
}

void PageDelivery::delivery_failed(std::string_view why)
{
    if (!std::exchange(failure_logged_, true)) {
        CV_LOG_WARN(LogTarget, "The page failed to take a delivery: {}", why);
    }
}

} // namespace corvantile::desktop::host
