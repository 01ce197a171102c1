#pragma once

#include "core/runtime/wait_list.hpp"

#include <boost/asio/awaitable.hpp>

#include <mutex>

namespace corvantile::runtime {

// RunEnd: the end of one run of a task, which any number of coroutines may await. Once signalled it stays so.
//
// Thread safety: every member may be called from any thread.
class RunEnd
{
public:
    RunEnd() = default;
    RunEnd(RunEnd const&) = delete;
    RunEnd& operator=(RunEnd const&) = delete;
    RunEnd(RunEnd&&) = delete;
    RunEnd& operator=(RunEnd&&) = delete;
    ~RunEnd() = default;

    // Marks the run ended and wakes every waiter; later waits complete at once.
    void signal();
    // Completes once the run has ended; throws operation_aborted when the awaiting coroutine is cancelled.
    boost::asio::awaitable<void> wait();

private:
    std::mutex mutex_;
    bool ended_ = false; // guarded by mutex_
    detail::WaitList waiters_{mutex_};
};

} // namespace corvantile::runtime
