#pragma once

#include "core/http/proxy.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvantile::http::detail {

// ProxyLookups: runs one client's proxy lookups on threads of their own, so that a slow answer (D-Bus, a PAC
// script) holds back only the hop that waits for it, never the transfer thread and its other transfers.
//
// MODEL
//   start() queues a lookup; one of at most MaxThreads threads, started when first needed, asks the ProxyLookup
//   and calls `done` with what the answer means for the hop (proxy_from_lookup). Lookups do not wait for one
//   another beyond the number of threads.
//
// Thread safety: start() may be called from any thread. The destructor drops the lookups still queued (their
// `done` is never called) and waits for those running, whose `done` still runs.
class ProxyLookups
{
public:
    using Done = std::function<void(std::optional<ProxyServer>)>;

    static auto constexpr MaxThreads = std::size_t{2};

    explicit ProxyLookups(ProxyLookup lookup);
    ProxyLookups(ProxyLookups const&) = delete;
    ProxyLookups& operator=(ProxyLookups const&) = delete;
    ProxyLookups(ProxyLookups&&) = delete;
    ProxyLookups& operator=(ProxyLookups&&) = delete;
    ~ProxyLookups();

    void start(std::string url, Done done);

private:
    struct Job
    {
        std::string url;
        Done done;
    };

    void work();

    ProxyLookup const lookup_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_; // guarded by mutex_
    std::size_t idle_ = 0;  // guarded by mutex_
    bool stopping_ = false; // guarded by mutex_
    std::vector<std::thread> threads_;
};

} // namespace corvantile::http::detail
