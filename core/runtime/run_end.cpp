/*
 * Latches an end flag and releases the coroutines queued on it.
 */
#include "core/runtime/run_end.hpp"

#include <boost/system/system_error.hpp>

namespace corvantile::runtime {

void RunEnd::signal()
{
    // wait() checks the flag under this same mutex, so no coroutine can queue up after missing the
    // wake.
    auto lock = detail::WaitList::Lock{waiters_};
    ended_ = true;
    waiters_.wake_all(lock);
}

boost::asio::awaitable<void> RunEnd::wait()
{
    auto const ec = co_await waiters_.wait(0, [this] { return ended_; });
    if (ec) {
        throw boost::system::system_error(ec);
    }
}

} // namespace corvantile::runtime
