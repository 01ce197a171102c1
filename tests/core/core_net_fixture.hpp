#pragma once

#include "core/core.hpp"
#include "core/core_parts.hpp"
#include "core/runtime/blocking_pool.hpp"
#include "core/runtime/broadcast.hpp"
#include "types/core_event.hpp"
#include "types/download.hpp"
#include "types/enum_table.hpp"

#include "tests/core/core_fixture.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/sandbox.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace corvantile::types {

// Statuses by name in the failures of these tests.
inline void PrintTo(DownloadStatus status, std::ostream* out)
{
    *out << enum_name(status);
}

} // namespace corvantile::types

namespace corvantile::test {

inline auto constexpr KiB = std::uint64_t{1024};
inline auto constexpr MiB = 1024 * KiB;
// Above 1 MiB, so that it is split into segments, and at SlowBytesPerSec slow enough to be stopped half-way.
inline auto constexpr FileBytes = 3 * MiB / 2 + 1;
inline auto constexpr SlowBytesPerSec = 256 * KiB;

// A real core on a data folder in a sandbox, run by two worker threads, with the test server to download from
// and every log line and core event kept for inspection.
class CoreNetFixture : public ::testing::Test
{
protected:
    // `adjust_context` may change what the core is started with (a search path without programs, say).
    explicit CoreNetFixture(std::function<void(core::CoreContext&)> const& adjust_context = {});
    // An adjustment that makes the core's clients trust the CA of the HTTPS test servers as well.
    static void trust_test_ca(core::CoreContext& context);
    ~CoreNetFixture() override;
    CoreNetFixture(CoreNetFixture const&) = delete;
    CoreNetFixture& operator=(CoreNetFixture const&) = delete;
    CoreNetFixture(CoreNetFixture&&) = delete;
    CoreNetFixture& operator=(CoreNetFixture&&) = delete;

    // Runs `task` on the core's runtime and waits for its result; throws when it takes longer than `limit`.
    template<class T>
    T run(boost::asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return run_on(io_.get_executor(), std::move(task), limit);
    }

    [[nodiscard]] core::Core& core() { return *core_; }

    // A stored download of the server's `path` into dest/, named after its last segment: "queued" and created now
    // unless told otherwise.
    types::Download add_download(std::string const& path,
                                 types::Uuid queue_id = types::Uuid{},
                                 types::DownloadStatus status = types::DownloadStatus::Queued,
                                 std::optional<types::UtcTime> created_at = std::nullopt);
    [[nodiscard]] types::Download stored(types::Uuid const& id);
    void resume(types::Uuid const& id);
    // Waits until no task of the download runs any more.
    void wait_until_ended(types::Uuid const& id);
    // Waits until the download's part files hold `bytes`; fails the test when they do not within 20 s.
    void wait_for_bytes(types::Uuid const& id, std::uint64_t bytes);
    [[nodiscard]] bool registered(types::Uuid const& id)
    {
        return run(core::CoreParts::of(*core_).manager->is_registered(id));
    }

    // Every event received so far (the receiver is drained first).
    [[nodiscard]] std::vector<types::CoreEvent> events();
    // The statuses announced for `id`, in order.
    [[nodiscard]] std::vector<types::DownloadStatus> statuses(types::Uuid const& id);
    [[nodiscard]] bool wait_for_status(types::Uuid const& id,
                                       types::DownloadStatus status,
                                       std::chrono::milliseconds deadline = std::chrono::seconds(20));
    // The part files' bytes on disk, in the data folder's scratch folder.
    [[nodiscard]] std::uint64_t bytes_in_parts(types::Uuid const& id) const;
    [[nodiscard]] std::size_t lines_containing(std::string_view text) const;

    [[nodiscard]] std::filesystem::path destination() const { return sandbox_ / "dest"; }
    [[nodiscard]] std::filesystem::path data_dir() const { return sandbox_ / "data"; }
    [[nodiscard]] std::filesystem::path target(types::Download const& download) const
    {
        return destination() / download.filename;
    }

    // Awaited by every run at its end mark; none: the run goes straight on.
    void set_end_mark_hook(core::EndMarkHook hook);

    LogCapture capture_{"info"};
    log::ScopedDefault log_scope_{capture_.pipeline()};
    Sandbox sandbox_;
    HttpTestServer server_;
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
    // Joined before io_ goes: its completions resume there.
    runtime::BlockingPool blocking_;
    std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
    std::optional<core::Core> core_;
    std::optional<runtime::BroadcastReceiver<types::CoreEvent>> receiver_;
    std::vector<types::CoreEvent> received_;
    std::vector<types::Uuid> added_;

private:
    boost::asio::awaitable<void> on_end_mark(types::Uuid id, core::EndMark mark);

    std::mutex hook_mutex_;
    core::EndMarkHook hook_; // guarded by hook_mutex_
};

} // namespace corvantile::test
