#pragma once

#include <chrono>
#include <thread>

namespace corvantile::test {

// Polls `predicate` until it holds or `deadline` has passed; returns its last value. For tests that watch work
// running on other threads (a real server, a real runtime) and must not hang when it never happens.
template<class Predicate>
bool wait_for(Predicate predicate, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    auto const until = std::chrono::steady_clock::now() + deadline;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= until) {
            return predicate();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace corvantile::test
