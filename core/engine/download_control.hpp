#pragma once

#include <atomic>
#include <cstdint>

namespace corvantile::engine {

// The state that the manager, a download's task, its segment workers and its progress reporter share while the
// download runs. Read and written with plain atomic loads and stores; nothing here is ever locked.
struct DownloadControl
{
    std::atomic<bool> pause_flag{false};
    std::atomic<bool> cancel_flag{false};
    std::atomic<std::uint64_t> byte_counter{0}; // bytes of the whole download stored so far

    [[nodiscard]] bool stopping() const noexcept
    {
        return pause_flag.load(std::memory_order_relaxed) || cancel_flag.load(std::memory_order_relaxed);
    }
};

} // namespace corvantile::engine
