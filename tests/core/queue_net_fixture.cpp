/*
 * Lets tests set up queues through the core's queue manager and read what became of them from the
 * recorded events. Changes are wrapped in small coroutines that `run` drives on behalf of the
 * plain test code. Counts, waits and the start order are worked out afresh from `events()` on each
 * call, so the fixture keeps no tally of its own.
 */
#include "tests/core/queue_net_fixture.hpp"

#include "core/core_parts.hpp"
#include "tests/support/wait_for.hpp"

#include <algorithm>

namespace corvantile::test {

namespace asio = boost::asio;

namespace {

// `Event` must be an alternative of CoreEvent with an `id` that holds the queue's identifier.
template<class Event>
std::size_t count_queue_events(std::vector<types::CoreEvent> const& events, types::Uuid const& queue_id)
{
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](types::CoreEvent const& event) {
        auto const* found = std::get_if<Event>(&event);
        return found != nullptr && found->id == queue_id;
    }));
}

} // namespace

types::Queue
QueueNetFixture::add_queue(std::string name, std::uint32_t max_concurrent, std::optional<types::Schedule> schedule)
{
    auto queue = types::default_queue(types::utc_now());
    queue.id = types::new_uuid_v4();
    queue.name = std::move(name);
    queue.max_concurrent = max_concurrent;
    queue.schedule = std::move(schedule);
    // The core and the queue are passed as parameters because a coroutine copies those into its
    // frame, whereas captures would stay in the lambda object, which the coroutine does not keep
    // alive.
    run([](core::Core core, types::Queue added) -> asio::awaitable<void> {
        co_await core::CoreParts::of(core).queue_manager->insert_queue(std::move(added));
    }(core(), queue));
    return queue;
}

void QueueNetFixture::set_max_concurrent(types::Uuid const& queue_id, std::uint32_t max_concurrent)
{
    run([](core::Core core, types::Uuid id, std::uint32_t limit) -> asio::awaitable<void> {
        auto const updated = co_await core::CoreParts::of(core).queue_manager->update_queue(
            id, [limit](types::Queue& queue) { queue.max_concurrent = limit; });
        // An EXPECT is needed here: the ASSERT macros use a plain return, which a coroutine does
        // not allow.
        EXPECT_TRUE(updated);
    }(core(), queue_id, max_concurrent));
}

void QueueNetFixture::mark_running(types::Uuid const& queue_id)
{
    run([](core::Core core, types::Uuid id) -> asio::awaitable<void> {
        co_await core::CoreParts::of(core).queue_manager->mark_queue_running(id);
    }(core(), queue_id));
}

bool QueueNetFixture::queue_running(types::Uuid const& queue_id)
{
    return run(core::CoreParts::of(core()).queue_manager->is_queue_running(queue_id));
}

std::size_t QueueNetFixture::queue_started_events(types::Uuid const& queue_id)
{
    return count_queue_events<types::event::QueueStarted>(events(), queue_id);
}

std::size_t QueueNetFixture::queue_completed_events(types::Uuid const& queue_id)
{
    return count_queue_events<types::event::QueueCompleted>(events(), queue_id);
}

bool QueueNetFixture::wait_for_queue_completed(types::Uuid const& queue_id, std::chrono::milliseconds deadline)
{
    // Any completion still among the events satisfies this, so for a queue that completes twice it
    // does not wait for the second.
    return wait_for([&] { return queue_completed_events(queue_id) > 0; }, deadline);
}

std::vector<types::Uuid> QueueNetFixture::start_order()
{
    auto order = std::vector<types::Uuid>{};
    for (auto const& event : events()) {
        auto const* changed = std::get_if<types::event::DownloadStatusChanged>(&event);
        // A download that is paused and resumed announces Downloading again but keeps its first
        // place: A, B, A gives A, B.
        if (changed != nullptr && changed->status == types::DownloadStatus::Downloading &&
            std::find(order.begin(), order.end(), changed->id) == order.end()) {
            order.push_back(changed->id);
        }
    }
    return order;
}

types::UtcTime monday_utc(int hour, int minute, int second)
{
    using namespace std::chrono;
    // The parts are added as durations and not range-checked, so minute 75 of hour 10 gives 11:15,
    // and hour 24 falls on the Tuesday.
    auto const day = sys_days{year{2024} / July / 1};
    return types::UtcTime::from_parts(day + hours{hour} + minutes{minute} + seconds{second}, 0);
}

} // namespace corvantile::test
