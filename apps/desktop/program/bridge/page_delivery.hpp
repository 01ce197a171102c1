#pragma once

// PageDelivery: what the page is still to receive, and when it may receive it.
//
// MODEL
//   Producers push events and replies from any thread into a DeliveryQueue, whose first push after a take wakes
//   the main thread. There, once per main-loop turn, collect() moves what may be delivered now into the batch,
//   and the bridge hands the batch to the page as one JSON array, in push order:
//     replies  {"id": <call id>, "ok": true, "value": <answer>}  or  {"id": ..., "ok": false, "value": <error text>}
//     events   {"event": <name>, "payload": <payload>}
//   Events wait for the page's ready(): until then they stay in the queue, which keeps at most its capacity (in
//   events and in bytes) and drops the oldest beyond it with one warning that counts them, and an "events-dropped"
//   event after the events that remain. The batch holds one
//   take of the queue: while the page has not asked for it, collect() takes nothing more, so what the page is
//   slow to take waits in the bounded queue, never in an ever longer batch. Replies never wait and are never dropped,
//   except those to the calls of a page that is gone: a new document (a reload) waits for its own ready(), and
//   what was collected for the old one and not yet taken is dropped with it.
//   A delivery the page reports as failed is logged once per document: the warning itself becomes a
//   "backend-log" event, and a page that cannot take deliveries must not make it log again for each.
//
// Thread safety: push_event and push_reply may be called from any thread; every other member on the main thread.

#include "apps/desktop/program/bridge/delivery_queue.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvantile::desktop::host {

class PageDelivery
{
public:
    explicit PageDelivery(std::function<void()> wake,
                          std::size_t event_capacity = DeliveryQueue::DefaultEventCapacity,
                          std::size_t event_bytes = DeliveryQueue::DefaultEventBytes);

    // `payload_json` must be one JSON value.
    void push_event(EventDelivery event);
    // `reply.document` is the document() of the call it answers.
    void push_reply(ReplyDelivery reply);

    // The count of documents the view has committed; calls are tagged with it.
    [[nodiscard]] std::uint64_t document() const noexcept { return document_; }
    [[nodiscard]] bool page_is_ready() const noexcept { return ready_; }

    void new_document();
    void page_ready();

    // Moves what may be delivered now into an empty batch; true when the batch holds anything.
    bool collect();
    [[nodiscard]] bool has_batch() const noexcept { return !batch_.empty(); }
    // The batch as a JSON array, and an empty batch after it.
    [[nodiscard]] std::string take_batch();

    void delivery_failed(std::string_view why);

private:
    DeliveryQueue queue_;
    std::uint64_t document_ = 0;
    bool ready_ = false;
    bool failure_logged_ = false;
    std::string batch_; // the collected items, comma-separated
};

} // namespace corvantile::desktop::host
