#pragma once

#include "core/runtime/join_set.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <mutex>
#include <string_view>

namespace corvantile::core {

// BackgroundTasks: the core's tasks that live for the whole run (the queue scheduler and the queue advance
// listener). Each holds a copy of the Core, whose event sender keeps the event channel open, so none of them ends
// by itself: stop() is the way to end them before the runtime goes.
//
// Thread safety: every member may be called from any thread.
class BackgroundTasks
{
public:
    explicit BackgroundTasks(boost::asio::any_io_executor executor)
        : tasks_(std::move(executor))
    {}

    // Starts `task` on a strand of its own; after stop() it is dropped unstarted. A failure other than a
    // cancellation is a bug, logged naming `what` (a literal) as spawn_detached() does.
    void spawn(boost::asio::awaitable<void> task, std::string_view what);

    // Cancels every task and completes once all have ended.
    boost::asio::awaitable<void> stop();

private:
    std::mutex mutex_;     // orders spawns against the start of stop()
    bool stopped_ = false; // guarded by mutex_
    runtime::JoinSet<void> tasks_;
};

} // namespace corvantile::core
