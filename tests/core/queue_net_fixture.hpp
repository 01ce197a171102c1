#pragma once

#include "core/core.hpp"
#include "types/queue.hpp"

#include "tests/core/core_net_fixture.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvantile::test {

// CoreNetFixture with queues: adds them to the registry, stores downloads of them as the test needs, and reads the
// queue events.
class QueueNetFixture : public CoreNetFixture
{
protected:
    QueueNetFixture() = default;
    explicit QueueNetFixture(std::function<void(core::CoreContext&)> const& adjust_context)
        : CoreNetFixture(adjust_context)
    {}

    // A queue in the registry (no file) with a fresh id.
    types::Queue
    add_queue(std::string name, std::uint32_t max_concurrent, std::optional<types::Schedule> schedule = std::nullopt);
    void set_max_concurrent(types::Uuid const& queue_id, std::uint32_t max_concurrent);
    // Puts the queue in the running set without starting anything, as a start that found nothing would.
    void mark_running(types::Uuid const& queue_id);
    [[nodiscard]] bool queue_running(types::Uuid const& queue_id);

    [[nodiscard]] std::size_t queue_started_events(types::Uuid const& queue_id);
    [[nodiscard]] std::size_t queue_completed_events(types::Uuid const& queue_id);
    [[nodiscard]] bool wait_for_queue_completed(types::Uuid const& queue_id,
                                                std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // The downloads in the order their runs first announced "downloading".
    [[nodiscard]] std::vector<types::Uuid> start_order();
};

// 2024-07-01 (a Monday) at hh:mm:ss UTC.
[[nodiscard]] types::UtcTime monday_utc(int hour, int minute, int second = 0);

} // namespace corvantile::test
