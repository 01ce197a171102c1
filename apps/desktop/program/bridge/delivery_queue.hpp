#pragma once

#include "apps/desktop/host/host.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvantile::desktop::host {

struct EventDelivery
{
    std::string name;
    std::string payload_json;

    friend bool operator==(EventDelivery const&, EventDelivery const&) = default;
};

struct ReplyDelivery
{
    std::uint64_t call_id = 0; // the page's id of the call
    CommandReply reply;
    std::uint64_t document = 0; // the host's count of the page loads at the call: a reloaded page has new ids

    friend bool operator==(ReplyDelivery const&, ReplyDelivery const&) = default;
};

using Delivery = std::variant<EventDelivery, ReplyDelivery>;

// The event that follows the events a take hands over when some were dropped before it; payload {"count": N}.
inline auto constexpr EventsDroppedEvent = std::string_view{"events-dropped"};

// DeliveryQueue: what a host has still to hand to its window, in the order it arrived.
//
// MODEL
//   Producers (the event forwarder, command tasks) push from any thread and never wait. The window's thread
//   takes everything queued in one batch. The first push after a batch was taken calls `wake`, once, so the
//   host can schedule the next batch on its window's thread (an idle callback); further pushes before that
//   batch is taken do not call it again.
//   A window whose page does not listen yet takes only the replies; events stay queued for it, in their order.
//   Events are bounded by count and by size: when `event_capacity` events wait, or the new event's name and
//   payload would take the waiting events past `event_bytes` bytes, the new event pushes out the oldest waiting
//   events, as a lagging receiver of the core's channel loses its oldest events (a single event larger than the
//   bound waits alone). The drops are counted, and the next take of the events logs them once as a warning and
//   ends with one EventsDroppedEvent that tells their count: made at the take, it is never dropped itself, and the
//   page, which can no longer trust what it was told, fetches its lists anew. Replies are never dropped: each
//   answers a call the page awaits, and there are never more of them than calls in flight.
//
// Thread safety: every member may be called from any thread; `wake` runs on the pushing thread, outside the
// queue's lock.
class DeliveryQueue
{
public:
    static auto constexpr DefaultEventCapacity = std::size_t{4096};
    // Progress events are a few hundred bytes; a page that does not take them for a while must not cost the
    // program, and then the page itself, more than this.
    static auto constexpr DefaultEventBytes = std::size_t{16} << 20;

    explicit DeliveryQueue(std::function<void()> wake,
                           std::size_t event_capacity = DefaultEventCapacity,
                           std::size_t event_bytes = DefaultEventBytes);

    void push_event(EventDelivery event);
    void push_reply(ReplyDelivery reply);

    // Everything queued, oldest first.
    [[nodiscard]] std::vector<Delivery> take_all();
    // The replies queued, oldest first; the events stay queued, and so does the count of those dropped.
    [[nodiscard]] std::vector<Delivery> take_replies();

    // Events pushed out since the queue was made.
    [[nodiscard]] std::uint64_t dropped_events() const;

private:
    void push(Delivery delivery, bool is_event);
    [[nodiscard]] std::vector<Delivery> take(bool with_events);

    std::function<void()> wake_;
    std::size_t event_capacity_;
    std::size_t event_bytes_capacity_;
    mutable std::mutex mutex_;
    std::deque<Delivery> queue_;           // guarded by mutex_
    std::size_t events_held_ = 0;          // guarded by mutex_
    std::size_t event_bytes_held_ = 0;     // guarded by mutex_
    std::uint64_t dropped_since_take_ = 0; // guarded by mutex_
    std::uint64_t dropped_total_ = 0;      // guarded by mutex_
    bool wake_pending_ = false;            // guarded by mutex_
};

} // namespace corvantile::desktop::host
