/*
 * Holds events and replies in one deque behind one mutex and hands them out in batches. Both kinds
 * of push end in push(), which erases older events to make room for a new one and calls the wake
 * function if no wake is outstanding; both kinds of take end in take(), which allows the next
 * wake. The counts of held events and bytes must change together with the deque, under the lock,
 * because the eviction loop relies on them.
 */
#include "apps/desktop/program/bridge/delivery_queue.hpp"

#include "core/log/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace corvantile::desktop::host {

namespace {

auto constexpr LogTarget = std::string_view{"corvantile_downloader_lib::host"};

// A reply weighs 0, so the byte bound measures events alone.
std::size_t size_of(Delivery const& delivery) noexcept
{
    auto const* event = std::get_if<EventDelivery>(&delivery);
    return event == nullptr ? 0 : event->name.size() + event->payload_json.size();
}

} // namespace

// A capacity of 0 is raised to 1 because push() tests the count with ==: the first event would
// take it from 0 to 1, past a bound it could then never equal.
DeliveryQueue::DeliveryQueue(std::function<void()> wake, std::size_t event_capacity, std::size_t event_bytes)
    : wake_(std::move(wake))
    , event_capacity_(std::max(event_capacity, std::size_t{1}))
    , event_bytes_capacity_(event_bytes)
{}

void DeliveryQueue::push_event(EventDelivery event)
{
    push(Delivery{std::move(event)}, true);
}

void DeliveryQueue::push_reply(ReplyDelivery reply)
{
    push(Delivery{std::move(reply)}, false);
}

void DeliveryQueue::push(Delivery delivery, bool is_event)
{
    auto wake = false;
    {
        std::lock_guard lock(mutex_);
        auto const size = size_of(delivery);
        if (is_event) {
            auto oldest = queue_.begin();
            // With a bound of 100 bytes and events of 60 and 30 held, a new one of 50 erases the
            // 60 (90 + 50 = 140) and stops at 30 + 50 = 80. The test of events_held_ also
            // guarantees that find_if finds an event to erase.
            while (events_held_ > 0 &&
                   (events_held_ == event_capacity_ || event_bytes_held_ + size > event_bytes_capacity_)) {
                // Only replies lie before `oldest`, so the search goes on from there instead of
                // from the front.
                oldest = std::find_if(oldest, queue_.end(),
                                      [](Delivery const& held) { return std::holds_alternative<EventDelivery>(held); });
                event_bytes_held_ -= size_of(*oldest);
                oldest = queue_.erase(oldest);
                --events_held_;
                ++dropped_since_take_;
                ++dropped_total_;
            }
            ++events_held_;
            event_bytes_held_ += size;
        }
        queue_.push_back(std::move(delivery));
        wake = !std::exchange(wake_pending_, true);
    }
    // Called after the lock is released, so a wake function that uses this queue does not deadlock
    // on mutex_.
    if (wake && wake_) {
        wake_();
    }
}

std::vector<Delivery> DeliveryQueue::take_all()
{
    return take(true);
}

std::vector<Delivery> DeliveryQueue::take_replies()
{
    return take(false);
}

std::vector<Delivery> DeliveryQueue::take(bool with_events)
{
    auto taken = std::vector<Delivery>{};
    auto dropped = std::uint64_t{0};
    {
        std::lock_guard lock(mutex_);
        if (with_events) {
            taken.reserve(queue_.size());
            std::move(queue_.begin(), queue_.end(), std::back_inserter(taken));
            queue_.clear();
            events_held_ = 0;
            event_bytes_held_ = 0;
            dropped = std::exchange(dropped_since_take_, 0);
        } else {
            // Replies move to the front and both groups keep their order, so erasing the front
            // part leaves the events oldest first.
            auto const first_event = std::stable_partition(queue_.begin(), queue_.end(), [](Delivery const& queued) {
                return std::holds_alternative<ReplyDelivery>(queued);
            });
            std::move(queue_.begin(), first_event, std::back_inserter(taken));
            queue_.erase(queue_.begin(), first_event);
        }
        // Cleared even when events stay behind: they cause no wake by themselves, but the next
        // push of either kind does.
        wake_pending_ = false;
    }
    // Done outside the lock, since a logged warning can come back as an event pushed into this
    // queue.
    if (dropped > 0) {
        CV_LOG_WARN(LogTarget, "Window event delivery lagged by {} messages", dropped);
        taken.emplace_back(EventDelivery{std::string{EventsDroppedEvent}, fmt::format(R"({{"count":{}}})", dropped)});
    }
    return taken;
}

std::uint64_t DeliveryQueue::dropped_events() const
{
    std::lock_guard lock(mutex_);
    return dropped_total_;
}

} // namespace corvantile::desktop::host
