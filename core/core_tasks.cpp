/*
 * Starts and stops the core's long-lived tasks, which share one mediator and are both held in the
 * parts' task set.
 */
#include "core/core.hpp"

#include "core/core_parts.hpp"

#include "core/core_queue_mediator.hpp"
#include "core/queues/queue_advance_listener.hpp"

namespace corvantile::core {

void Core::start_tasks() const
{
    // Subscribed first: the listener also hears what the scheduler's first check starts.
    auto receiver = subscribe();
    // It holds a copy of this Core, so the parts stay alive while a task holds the mediator.
    auto const mediator = std::make_shared<CoreQueueMediator>(*this);
    parts_->tasks->spawn(parts_->scheduler->start_scheduler(mediator, parts_->tasks), "queue scheduler start");
    parts_->tasks->spawn(queue_advance_listener(std::move(receiver), parts_->queue_manager, mediator),
                         "queue advance listener");
}

boost::asio::awaitable<void> Core::stop_tasks() const
{
    co_await parts_->tasks->stop();
}

} // namespace corvantile::core
