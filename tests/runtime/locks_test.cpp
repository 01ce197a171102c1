/*
 * Tests an async mutex, a reader-writer lock and a semaphore in two ways. The load tests start
 * many coroutines on a four-thread pool, each in its own strand, and let atomic counters record
 * how many holders were inside together. The queue tests run on one io_context that the test polls
 * by hand, so the order in which coroutines start waiting is fixed and can be compared with the
 * order in which they get the lock. There, a guard taken with a try call on the test thread keeps
 * the lock busy while the waiters queue.
 */
#include "core/runtime/async_mutex.hpp"
#include "core/runtime/async_rw_lock.hpp"
#include "core/runtime/semaphore.hpp"

#include "tests/support/run_async.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <string>

namespace corvantile::test {

namespace asio = boost::asio;

namespace {

// Suspends the coroutine while it holds a lock or permit, giving others time to try to enter;
// without the pause an overlap could go unnoticed.
asio::awaitable<void> yield_a_little()
{
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::microseconds(50));
    co_await timer.async_wait(asio::use_awaitable);
}

// Tracks how many holders of each kind are inside a critical section and what was ever seen together.
struct Occupancy
{
    std::atomic<int> readers = 0;
    std::atomic<int> writers = 0;
    std::atomic<bool> writer_overlapped = false;
    std::atomic<int> max_readers = 0;

    void enter_writer()
    {
        // Each side raises its own counter before it reads the other one. With the default
        // sequentially consistent atomics, a writer and a reader that are inside together cannot
        // both miss each other; reading first would allow that.
        if (++writers != 1 || readers != 0) {
            writer_overlapped = true;
        }
    }
    void leave_writer() { --writers; }
    void enter_reader()
    {
        auto const now = ++readers;
        if (writers != 0) {
            writer_overlapped = true;
        }
        auto seen = max_readers.load();
        // Raises the maximum without a lock: a failed exchange loads the current value into
        // `seen`, and the loop ends once that is at least `now`, so a smaller count cannot
        // overwrite a larger one.
        while (now > seen && !max_readers.compare_exchange_weak(seen, now)) {
        }
    }
    void leave_reader() { --readers; }
};

} // namespace

TEST(AsyncRwLockTest, WritersExcludeEveryoneReadersShare)
{
    asio::thread_pool pool{4};
    runtime::AsyncRwLock lock;
    Occupancy occupancy;
    std::vector<std::future<void>> done;
    auto const hold_repeatedly = [&](bool writer) -> asio::awaitable<void> {
        for (int round = 0; round < 50; ++round) {
            if (writer) {
                // The guard is destroyed at the end of the block, after leave_writer(), so the
                // counter is back down before the next holder can enter.
                auto guard = co_await lock.write();
                occupancy.enter_writer();
                co_await yield_a_little();
                occupancy.leave_writer();
            } else {
                auto guard = co_await lock.read();
                occupancy.enter_reader();
                co_await yield_a_little();
                occupancy.leave_reader();
            }
        }
    };
    for (int task = 0; task < 16; ++task) {
        // Tasks 0, 4, 8 and 12 write and the other twelve read. The strand keeps one task's steps
        // from overlapping, while different tasks still run in parallel.
        done.push_back(asio::co_spawn(asio::make_strand(pool), hold_repeatedly(task % 4 == 0), asio::use_future));
    }
    for (auto& d : done) {
        // Waiting here keeps the locals that the tasks refer to alive until the tasks are done,
        // and get() rethrows an exception that escaped a task.
        d.get();
    }
    EXPECT_FALSE(occupancy.writer_overlapped);
    EXPECT_GT(occupancy.max_readers, 1) << "readers should have shared the lock at least once";
}

TEST(AsyncRwLockTest, ReaderArrivingBehindAWaitingWriterQueuesBehindIt)
{
    asio::io_context io;
    runtime::AsyncRwLock lock;
    std::string order;
    auto first_reader = lock.try_read();
    ASSERT_TRUE(first_reader);
    auto write_then_mark = [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.write();
        order += 'W';
    };
    asio::co_spawn(io, write_then_mark(), asio::detached);
    // Brings the writer into the queue before the reader is spawned; the expected "WR" depends on
    // that order.
    io.poll();
    auto read_then_mark = [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.read();
        order += 'R';
    };
    asio::co_spawn(io, read_then_mark(), asio::detached);
    io.poll();
    EXPECT_FALSE(lock.try_read()) << "a waiting writer blocks new readers";
    EXPECT_EQ(order, "");
    first_reader->unlock();
    io.restart();
    io.run();
    EXPECT_EQ(order, "WR");
}

TEST(AsyncRwLockTest, CancelledWriterLetsQueuedReadersIn)
{
    asio::io_context io;
    runtime::AsyncRwLock lock;
    auto first_reader = lock.try_read();
    asio::cancellation_signal cancel_writer;
    bool writer_aborted = false;
    bool reader_entered = false;
    auto write_or_record_abort = [&]() -> asio::awaitable<void> {
        try {
            auto guard = co_await lock.write();
        } catch (boost::system::system_error const&) {
            writer_aborted = true;
        }
    };
    asio::co_spawn(io, write_or_record_abort(), asio::bind_cancellation_slot(cancel_writer.slot(), asio::detached));
    io.poll();
    auto read_then_record = [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.read();
        reader_entered = true;
    };
    asio::co_spawn(io, read_then_record(), asio::detached);
    io.poll();
    EXPECT_FALSE(reader_entered);
    // The first reader keeps its lock to the end of the test, so the second can enter only by
    // sharing, once the cancelled writer no longer stands before it.
    cancel_writer.emit(asio::cancellation_type::terminal);
    io.restart();
    io.run();
    EXPECT_TRUE(writer_aborted);
    EXPECT_TRUE(reader_entered) << "with the writer gone, the reader shares the lock with the first reader";
}

TEST(AsyncMutexTest, SerialisesHoldersAcrossThreadsAndWaits)
{
    asio::thread_pool pool{4};
    runtime::AsyncMutex mutex;
    int counter = 0; // guarded by `mutex` only
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    std::vector<std::future<void>> done;
    auto const increment_repeatedly = [&]() -> asio::awaitable<void> {
        for (int round = 0; round < 100; ++round) {
            auto guard = co_await mutex.lock();
            overlapped = overlapped || ++inside != 1;
            // Read, pause, write back: if two holders overlapped, both could start from the same
            // value and an increment would be lost. The 800 expected from 8 tasks of 100 rounds
            // depends on mutual exclusion.
            auto const before = counter;
            co_await yield_a_little();
            counter = before + 1;
            --inside;
        }
    };
    for (int task = 0; task < 8; ++task) {
        done.push_back(asio::co_spawn(asio::make_strand(pool), increment_repeatedly(), asio::use_future));
    }
    for (auto& d : done) {
        d.get();
    }
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 800);
}

TEST(AsyncMutexTest, CancelledWaiterLeavesTheQueueAndTheNextOneGetsTheLock)
{
    asio::io_context io;
    runtime::AsyncMutex mutex;
    auto held = mutex.try_lock();
    ASSERT_TRUE(held);
    asio::cancellation_signal cancel_first;
    std::string events;
    auto lock_or_record_abort = [&]() -> asio::awaitable<void> {
        try {
            auto guard = co_await mutex.lock();
            events += "first-locked;";
        } catch (boost::system::system_error const&) {
            events += "first-aborted;";
        }
    };
    asio::co_spawn(io, lock_or_record_abort(), asio::bind_cancellation_slot(cancel_first.slot(), asio::detached));
    auto lock_then_record = [&]() -> asio::awaitable<void> {
        auto guard = co_await mutex.lock();
        events += "second-locked;";
    };
    asio::co_spawn(io, lock_then_record(), asio::detached);
    io.poll();
    // Sent while the lock is still held, so the abort is recorded before unlock() passes the lock
    // on. If the cancelled waiter kept its place, the second one could be left waiting.
    cancel_first.emit(asio::cancellation_type::terminal);
    io.restart();
    io.poll();
    held->unlock();
    io.restart();
    io.run();
    EXPECT_EQ(events, "first-aborted;second-locked;");
    EXPECT_TRUE(mutex.try_lock()) << "the lock must be free again";
}

// The waiters behind a cancelled one move up in the queue; they must still be served, in their order.
TEST(AsyncMutexTest, CancellingAWaiterBetweenOthersKeepsTheirOrder)
{
    asio::io_context io;
    runtime::AsyncMutex mutex;
    auto held = mutex.try_lock();
    ASSERT_TRUE(held);
    std::string events;
    auto lock_or_record_abort = [&](char const* name) -> asio::awaitable<void> {
        try {
            auto guard = co_await mutex.lock();
            events += std::string{name} + "-locked;";
        } catch (boost::system::system_error const&) {
            events += std::string{name} + "-aborted;";
        }
    };
    asio::cancellation_signal cancel_middle;
    for (auto const* name : {"first", "middle", "third", "fourth"}) {
        auto task = lock_or_record_abort(name);
        // Just the second waiter gets the cancellation slot, so the signal reaches it and leaves
        // the other three waiting.
        if (std::string_view{name} == "middle") {
            asio::co_spawn(io, std::move(task), asio::bind_cancellation_slot(cancel_middle.slot(), asio::detached));
        } else {
            asio::co_spawn(io, std::move(task), asio::detached);
        }
    }
    io.poll();
    cancel_middle.emit(asio::cancellation_type::terminal);
    io.restart();
    io.poll();
    // Each waiter drops its guard at the end of its try block, so this single unlock() serves
    // first, third and fourth in turn.
    held->unlock();
    io.restart();
    io.run();
    EXPECT_EQ(events, "middle-aborted;first-locked;third-locked;fourth-locked;");
}

TEST(SemaphoreTest, NeverMoreHoldersThanPermitsAndPermitsComeBack)
{
    asio::thread_pool pool{4};
    runtime::Semaphore semaphore{3};
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    std::vector<std::future<void>> done;
    auto const hold_permit_repeatedly = [&]() -> asio::awaitable<void> {
        for (int round = 0; round < 20; ++round) {
            auto permit = co_await semaphore.acquire();
            auto const now = ++inside;
            auto seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            co_await yield_a_little();
            --inside;
        }
    };
    for (int task = 0; task < 12; ++task) {
        done.push_back(asio::co_spawn(asio::make_strand(pool), hold_permit_repeatedly(), asio::use_future));
    }
    for (auto& d : done) {
        d.get();
    }
    EXPECT_LE(most, 3);
    // Each permit is given back at the end of its round, so once the futures are ready the count
    // must be back at the initial 3; a lost permit would leave it lower.
    EXPECT_EQ(semaphore.available_permits(), 3U);
}

} // namespace corvantile::test
