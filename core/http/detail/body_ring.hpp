#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace corvantile::http::detail {

// BodyRing: the bounded buffer that carries one response body from the transfer thread to the reading coroutine.
//
// One producer (the transfer thread) and one consumer (the coroutine reading the response). The storage is
// allocated once, when the ring is made; bytes are copied in once, and either copied out (read) or used where they
// lie and then dropped (front, drop). Both ends move their own counter only, so neither takes a lock to copy.
//
// Thread safety: write() and free_space() on the producer's thread, read(), front() and drop() on the
// consumer's; size() anywhere.
class BodyRing
{
public:
    explicit BodyRing(std::size_t capacity)
        : data_(capacity == 0 ? nullptr : std::make_unique_for_overwrite<std::byte[]>(capacity))
        , capacity_(capacity)
    {}

    [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }

    [[nodiscard]] std::size_t size() const noexcept
    {
        return static_cast<std::size_t>(tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire));
    }

    [[nodiscard]] std::size_t free_space() const noexcept { return capacity_ - size(); }

    // Requires bytes.size() <= free_space().
    void write(std::span<std::byte const> bytes) noexcept
    {
        auto const tail = tail_.load(std::memory_order_relaxed);
        copy_in(static_cast<std::size_t>(tail % capacity_), bytes);
        tail_.store(tail + bytes.size(), std::memory_order_release);
    }

    // The oldest held bytes that lie in one piece of the storage: all of them unless they wrap around its end.
    // They stay held, and the producer keeps off them, until drop() gives them back.
    [[nodiscard]] std::span<std::byte const> front() const noexcept
    {
        auto const head = head_.load(std::memory_order_relaxed);
        auto const held = static_cast<std::size_t>(tail_.load(std::memory_order_acquire) - head);
        if (held == 0) {
            return {};
        }
        auto const start = static_cast<std::size_t>(head % capacity_);
        return {data_.get() + start, std::min(held, capacity_ - start)};
    }

    // Gives the oldest `count` held bytes (at most size()) back to the producer.
    void drop(std::size_t count) noexcept
    {
        head_.store(head_.load(std::memory_order_relaxed) + count, std::memory_order_release);
    }

    // Copies out as many bytes as are held and fit; returns the count.
    std::size_t read(std::span<std::byte> out) noexcept
    {
        auto count = std::size_t{0};
        // Twice at most: the held bytes lie in two pieces when they wrap around the end of the storage.
        for (auto piece = front(); !piece.empty() && count < out.size(); piece = front()) {
            auto const taken = std::min(piece.size(), out.size() - count);
            std::memcpy(out.data() + count, piece.data(), taken);
            drop(taken);
            count += taken;
        }
        return count;
    }

private:
    void copy_in(std::size_t start, std::span<std::byte const> bytes) noexcept
    {
        auto const first = std::min(bytes.size(), capacity_ - start);
        std::memcpy(data_.get() + start, bytes.data(), first);
        std::memcpy(data_.get(), bytes.data() + first, bytes.size() - first);
    }

    std::unique_ptr<std::byte[]> data_;
    std::size_t capacity_;
    // Running totals of bytes read and written; their difference is what the ring holds.
    alignas(64) std::atomic<std::uint64_t> head_{0};
    alignas(64) std::atomic<std::uint64_t> tail_{0};
};

} // namespace corvantile::http::detail
