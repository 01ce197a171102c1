/*
 * Hands queued lookups to a small set of threads that share one mutex, one condition variable and
 * an idle count. start() adds a thread only when none is idle, and the destructor raises the stop
 * flag before it joins them.
 */
#include "core/http/detail/proxy_lookups.hpp"

#include <utility>

namespace corvantile::http::detail {

ProxyLookups::ProxyLookups(ProxyLookup lookup)
    : lookup_(std::move(lookup))
{}

ProxyLookups::~ProxyLookups()
{
    {
        auto const lock = std::scoped_lock{mutex_};
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void ProxyLookups::start(std::string url, Done done)
{
    {
        auto const lock = std::scoped_lock{mutex_};
        queue_.push_back(Job{std::move(url), std::move(done)});
        // threads_ changes only here, under the lock; the destructor joins after the last start().
        if (idle_ == 0 && threads_.size() < MaxThreads) {
            // Needs no notify: the new thread blocks on the mutex, then finds the job before it
            // would sleep.
            threads_.emplace_back([this] { work(); });
            return;
        }
    }
    wake_.notify_one();
}

void ProxyLookups::work()
{
    auto lock = std::unique_lock{mutex_};
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_) {
            return;
        }
        auto job = std::move(queue_.front());
        queue_.pop_front();
        // The lookup and its callback run unlocked, so other threads can queue and take jobs
        // meanwhile.
        lock.unlock();
        auto proxy = proxy_from_lookup(lookup_(job.url));
        job.done(std::move(proxy));
        lock.lock();
    }
}

} // namespace corvantile::http::detail
