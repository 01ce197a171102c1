#pragma once

#include "core/engine/download_control.hpp"
#include "core/engine/download_task.hpp"
#include "core/engine/rate_limiter.hpp"
#include "core/http/client.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/broadcast.hpp"
#include "core/runtime/clock.hpp"
#include "core/storage/persistence.hpp"
#include "types/core_event.hpp"
#include "types/download.hpp"

#include "tests/support/http_test_server.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvantile::test {

// Writes beyond this many bytes fail with EFBIG, as on a full disk, while smaller files are written as usual.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        auto limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;
    FileSizeLimit(FileSizeLimit&&) = delete;
    FileSizeLimit& operator=(FileSizeLimit&&) = delete;
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

// A test server, a database in a sandbox, a runtime with two threads and the shared objects of a download, for
// tests that run download tasks and segment workers against the server.
class EngineNetFixture : public ::testing::Test
{
protected:
    EngineNetFixture();
    ~EngineNetFixture() override;
    EngineNetFixture(EngineNetFixture const&) = delete;
    EngineNetFixture& operator=(EngineNetFixture const&) = delete;
    EngineNetFixture(EngineNetFixture&&) = delete;
    EngineNetFixture& operator=(EngineNetFixture&&) = delete;

    // Runs `task` on the runtime and waits for its result; throws when it takes longer than `limit`.
    template<class T>
    T run(boost::asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return run_on(io_.get_executor(), std::move(task), limit);
    }

    [[nodiscard]] std::future<types::Result<void>> start(engine::DownloadTask task);
    // Waits for a started task; throws when it takes longer than `limit`.
    static types::Result<void> finish(std::future<types::Result<void>>& running,
                                      std::chrono::milliseconds limit = std::chrono::seconds(30));

    // A client for the test server; `stall` limits the time without a body byte.
    [[nodiscard]] http::Client make_client(std::optional<std::chrono::milliseconds> stall = std::nullopt) const;

    // A stored download of the server's `path`, named after its last segment, into dest/.
    types::Download add_download(std::string const& path);
    [[nodiscard]] types::Download stored(types::Uuid const& id);

    // The parts of a task run as the manager would build them; a fresh control with the counter at the bytes done.
    [[nodiscard]] engine::DownloadTaskParts parts_for(types::Download download, std::uint32_t segments);
    [[nodiscard]] engine::DownloadTask task_for(types::Download download, std::uint32_t segments)
    {
        return engine::DownloadTask{parts_for(std::move(download), segments)};
    }

    // Every event sent since the last call.
    [[nodiscard]] std::vector<types::CoreEvent> take_events();
    [[nodiscard]] static std::vector<types::DownloadStatus> statuses(std::vector<types::CoreEvent> const& events);

    [[nodiscard]] std::filesystem::path destination() const { return sandbox_ / "dest"; }
    [[nodiscard]] std::filesystem::path scratch() const { return sandbox_ / "scratch"; }
    [[nodiscard]] std::filesystem::path part_path(types::Download const& download, std::uint32_t index) const;
    [[nodiscard]] std::filesystem::path target_path(types::Download const& download) const
    {
        return destination() / download.filename;
    }

    Sandbox sandbox_;
    HttpTestServer server_;
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
    // Joined before io_ goes: a finished blocking job still holds work on io_ for a moment after its completion
    // has run, so the pool must not outlive the context.
    runtime::BlockingPool blocking_;
    storage::Persistence persistence_;
    runtime::Broadcast<types::CoreEvent> events_{16384};
    runtime::BroadcastReceiver<types::CoreEvent> receiver_ = events_.subscribe();
    http::Client client_;
    runtime::Clock* clock_;
    // The control of the last parts_for().
    std::shared_ptr<engine::DownloadControl> control_;
};

} // namespace corvantile::test
