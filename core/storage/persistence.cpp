/*
 * Runs database jobs on the blocking pool, each with a connection leased from the connection pool.
 * open() prepares the folder, its lock and a first connection, then puts everything into one State
 * held through a shared pointer. run() leases a connection, executes the job on a blocking thread
 * and gives the lease back there; run_making_room() builds on run() and gives up reserved disk
 * space for a second try. Failures, including standard exceptions thrown by a job, come back as
 * errors in the result.
 */
#include "core/storage/persistence.hpp"

#include "core/log/log.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/connection_pool.hpp"
#include "core/storage/data_folder_lock.hpp"
#include "core/storage/password_sealer.hpp"
#include "core/storage/space_reserve.hpp"

#include <exception>
#include <system_error>

namespace corvantile::storage {

namespace asio = boost::asio;

struct Persistence::State
{
    // Declared first so that it is released last, after the pool has closed its connections.
    std::shared_ptr<DataFolderLock const> folder_lock;
    std::filesystem::path file;
    // Not owned, and neither is the clock: both must outlive the State and the operations using
    // it.
    runtime::BlockingPool* blocking_pool;
    runtime::Clock* clock;
    std::shared_ptr<PasswordSealer const> sealer;
    std::shared_ptr<ConnectionPool> pool;
    std::shared_ptr<SpaceReserve> reserve;
};

namespace {

// Returns the lease when the job ends, however it ends, on the thread that ran it.
class ReleaseOnExit
{
public:
    explicit ReleaseOnExit(PooledConnection& lease) noexcept
        : lease_(lease)
    {}
    ReleaseOnExit(ReleaseOnExit const&) = delete;
    ReleaseOnExit& operator=(ReleaseOnExit const&) = delete;
    ReleaseOnExit(ReleaseOnExit&&) = delete;
    ReleaseOnExit& operator=(ReleaseOnExit&&) = delete;
    ~ReleaseOnExit() { lease_.release(); }

private:
    // Refers to the lease in the waiting coroutine's frame, which must stay alive until the job
    // has finished.
    PooledConnection& lease_;
};

} // namespace

asio::awaitable<types::Result<Persistence>>
Persistence::open(std::filesystem::path data_folder, runtime::BlockingPool& blocking_pool, PersistenceOptions options)
{
    auto* clock = options.clock != nullptr ? options.clock : &runtime::system_clock();
    auto file = data_folder / DatabaseFileName;
    auto folder_lock = std::move(options.folder_lock);

    auto prepared = co_await runtime::blocking(blocking_pool, [&]() -> types::Result<void> {
        try {
            auto ec = std::error_code{};
            std::filesystem::create_directories(file.parent_path(), ec);
            if (ec) {
                return types::CoreError::io(ec);
            }
            // A lock from the options is used as it is. Otherwise one is taken now, after the
            // folder has been created and before the database file is opened.
            if (!folder_lock) {
                auto taken = DataFolderLock::acquire(data_folder);
                if (!taken) {
                    return taken.error();
                }
                folder_lock = std::make_shared<DataFolderLock const>(std::move(*taken));
            }
            return {};
        } catch (std::exception const& error) {
            return types::CoreError::Io{error.what(), {}};
        }
    });
    if (!prepared) {
        co_return prepared.error();
    }

    auto pool = ConnectionPool::create(ConnectionSettings{file, options.busy_timeout, options.statement_cache_capacity},
                                       options.limits, *clock);
    // Open one connection now, so that a file that cannot be opened fails here; it stays as the first idle one.
    auto lease = co_await pool->acquire();
    if (!lease) {
        co_return lease.error();
    }
    // A lease alone does not prove that the file opens: get() can still fail after acquire()
    // succeeded, so it is tried here, on the blocking pool.
    auto opened = co_await runtime::blocking(blocking_pool, [&lease]() -> types::Result<void> {
        auto const release = ReleaseOnExit{*lease};
        auto connection = lease->get();
        if (!connection) {
            return connection.error();
        }
        return {};
    });
    if (!opened) {
        co_return opened.error();
    }

    auto reserve = std::make_shared<SpaceReserve>(data_folder / SpaceReserveFileName);
    co_await runtime::blocking(blocking_pool, [&reserve] { reserve->refill(); });
    // Built only after the steps above succeeded; on an earlier return the locals go away, and
    // with them a lock taken here.
    co_return Persistence{
        std::make_shared<State const>(State{std::move(folder_lock), std::move(file), &blocking_pool, clock,
                                            std::move(options.sealer), std::move(pool), std::move(reserve)})};
}

asio::awaitable<types::Result<void>> Persistence::run(Job job) const
{
    auto const state = state_; // the operation keeps the pool alive even if this handle goes
    // Waiting for a lease suspends the coroutine without holding a blocking thread; the job is
    // posted only once a connection is available.
    auto lease = co_await state->pool->acquire();
    if (!lease) {
        co_return lease.error();
    }
    co_return co_await runtime::blocking(*state->blocking_pool, [&lease, &job]() -> types::Result<void> {
        // Stands outside the try block, so the lease goes back after a caught exception has been
        // logged and turned into an error.
        auto const release = ReleaseOnExit{*lease};
        try {
            auto connection = lease->get();
            if (!connection) {
                return connection.error();
            }
            return job(**connection);
        } catch (std::exception const& error) {
            CV_LOG_ERROR(PersistenceLogTarget, "Database job failed unexpectedly: {}", error.what());
            return types::CoreError::Unknown{error.what()};
        }
    });
}

// Runs the job once, and again only if the disk was full and the reserve gave up its space. The
// job must therefore bear running twice: changes it made outside the database in the first run are
// still there in the second.
asio::awaitable<types::Result<void>> Persistence::run_making_room(Job job) const
{
    auto const state = state_;
    // Refilled first, so that space given up on an earlier full disk can be set aside again once
    // there is room.
    co_await runtime::blocking(*state->blocking_pool, [&state] { state->reserve->refill(); });
    // Passed as a copy, since the second run may still need the job.
    auto result = co_await run(job);
    if (result || !is_disk_full(result.error())) {
        co_return result;
    }
    auto const released =
        co_await runtime::blocking(*state->blocking_pool, [&state] { return state->reserve->release(); });
    // With no space given up, a second run would meet the same full disk, so the first error
    // stands.
    if (!released) {
        co_return result;
    }
    CV_LOG_WARN(PersistenceLogTarget, "The disk is full: gave up the space reserve to record a status");
    // The outcome of this run is final, even if the disk is full again.
    co_return co_await run(std::move(job));
}

std::filesystem::path const& Persistence::database_file() const noexcept
{
    return state_->file;
}

// Null when open() was given no sealer; otherwise valid while the shared state lives.
PasswordSealer const* Persistence::sealer() const noexcept
{
    return state_->sealer.get();
}

runtime::Clock& Persistence::clock() const noexcept
{
    return *state_->clock;
}

// Reads the handle's clock, so a clock passed in the options decides this time too.
types::UtcTime Persistence::utc_now() const
{
    return types::UtcTime::from_sys(state_->clock->utc_now());
}

// The State is const but the pool it points to is not, so a const handle can still lease
// connections.
ConnectionPool& Persistence::pool() const noexcept
{
    return *state_->pool;
}

} // namespace corvantile::storage
