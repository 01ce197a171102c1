#include "core/core_parts.hpp"
#include "core/core_queue_mediator.hpp"
#include "core/downloads/scratch_dir.hpp"
#include "core/storage/download_rows.hpp"

#include "tests/core/queue_net_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <mutex>

namespace corvantile::test {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using types::DownloadStatus;

// Far too large to finish at this rate within a test: a run that escaped a deletion is still at work at the end.
auto constexpr LargeBytes = 8 * MiB;

// Deletions, with the file, that meet a start of the same download: whichever comes first, nothing of the
// download is left afterwards (no record, no run, no final or part file).
class DeleteWhileStarting : public QueueNetFixture
{
protected:
    DeleteWhileStarting()
        : QueueNetFixture([this](core::CoreContext& context) {
            context.before_run_start = [this](types::Uuid id) { return delete_at_start(id); };
        })
    {
        server_.serve("/large.bin", Resource::bytes(random_bytes(LargeBytes, 31)).slow(SlowBytesPerSec));
    }

    // From now on, the first start of a run (of `only` when given) deletes its download before it registers.
    void delete_at_next_start(std::optional<types::Uuid> only = std::nullopt)
    {
        std::lock_guard const lock(mutex_);
        armed_ = true;
        only_ = only;
        deleted_.reset();
    }

    [[nodiscard]] std::optional<types::Uuid> deleted()
    {
        std::lock_guard const lock(mutex_);
        return deleted_;
    }

    void start_queue(types::Uuid const& queue_id)
    {
        auto mediator = core::CoreQueueMediator{core()};
        [[maybe_unused]] auto const started =
            run(core::CoreParts::of(core()).queue_manager->start_queue_downloads(queue_id, mediator));
    }

    core::AddDownloadRequest large_request()
    {
        auto request = core::AddDownloadRequest{};
        request.url = server_.url("/large.bin");
        request.destination = destination();
        return request;
    }

    // What a run that escaped the deletion would leave: its record, its registration, bytes on disk.
    void expect_nothing_left_of(types::Uuid const& id)
    {
        added_.push_back(id);               // stopped at the end should the test fail
        std::this_thread::sleep_for(300ms); // time for an escaped run to announce itself
        EXPECT_FALSE(run(core().is_download_running(id)));
        EXPECT_FALSE(registered(id));
        EXPECT_FALSE(run(storage::get_download(core::CoreParts::of(core()).persistence, id)).value());
        EXPECT_EQ(bytes_in_parts(id), 0U);
        for (auto const& folder : {destination(), data_dir() / core::AppDataScratchFolder}) {
            std::error_code error;
            for (auto const& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
                auto const name = entry.path().filename().string();
                EXPECT_FALSE(name.starts_with("large") || name.find(types::uuid_to_string(id)) != std::string::npos)
                    << entry.path();
            }
        }
    }

private:
    asio::awaitable<void> delete_at_start(types::Uuid id)
    {
        {
            std::lock_guard const lock(mutex_);
            if (!armed_ || (only_ && *only_ != id)) {
                co_return;
            }
            armed_ = false;
        }
        auto const removed = co_await core().delete_download(id, true);
        EXPECT_TRUE(removed);
        std::lock_guard const lock(mutex_);
        deleted_ = id;
    }

    std::mutex mutex_;
    bool armed_ = false;                 // guarded by mutex_
    std::optional<types::Uuid> only_;    // guarded by mutex_
    std::optional<types::Uuid> deleted_; // guarded by mutex_
};

struct StartPath
{
    std::string name;
    // Starts a download in its own way and answers its id, once the deletion has come in.
    std::function<types::Uuid()> start;
};

TEST_F(DeleteWhileStarting, ADeletionThatMeetsAStartOnAnyPathLeavesNothing)
{
    core().start_tasks(); // the queues' advances
    auto const paths = std::vector<StartPath>{
        {"resume",
         [this] {
             auto const id = add_download("/large.bin").id;
             delete_at_next_start(id);
             [[maybe_unused]] auto const answer = run(core().resume_download(id));
             return id;
         }},
        {"retry",
         [this] {
             auto const id = add_download("/large.bin", types::Uuid{}, DownloadStatus::Failed).id;
             delete_at_next_start(id);
             [[maybe_unused]] auto const answer = run(core().retry_download(id));
             return id;
         }},
        {"add, starting at once",
         [this] {
             delete_at_next_start();
             auto const id = run(core().add_download(large_request())).value().id;
             EXPECT_TRUE(wait_for([&] { return deleted() == id; }));
             return id;
         }},
        {"batch, starting at once",
         [this] {
             delete_at_next_start();
             auto added = run(core().add_downloads({large_request()}));
             auto const id = added.at(0).value().id;
             EXPECT_TRUE(wait_for([&] { return deleted() == id; }));
             return id;
         }},
        {"queue start (also the scheduler's)",
         [this] {
             auto const queue = add_queue("Started", 2);
             auto const id = add_download("/large.bin", queue.id).id;
             delete_at_next_start(id);
             start_queue(queue.id);
             return id;
         }},
        {"queue advance",
         [this] {
             auto const queue = add_queue("Advanced", 1);
             server_.serve("/small.bin", Resource::bytes(random_bytes(4 * KiB, 32)));
             auto const id = add_download("/large.bin", queue.id, DownloadStatus::Queued, monday_utc(9, 0)).id;
             add_download("/small.bin", queue.id, DownloadStatus::Queued, monday_utc(9, 5));
             delete_at_next_start(id);
             start_queue(queue.id); // the newer, small one; its end starts the large one
             EXPECT_TRUE(wait_for([&] { return deleted() == id; }));
             return id;
         }},
    };
    for (auto const& path : paths) {
        SCOPED_TRACE(path.name);
        auto const id = path.start();
        EXPECT_EQ(deleted(), id) << "the deletion came in at the start";
        expect_nothing_left_of(id);
    }
}

// Many calls on a few downloads at once, each deleted in the middle of them: once all have answered, nothing of
// any of them is left.
TEST_F(DeleteWhileStarting, ABurstOfMixedCallsWithDeletionsLeavesNothing)
{
    // Coroutines of their own, so that the core they call lives as long as the call.
    using Answer = asio::awaitable<types::Result<void>>;
    using Call = std::function<Answer(core::Core, types::Uuid)>;
    auto const retry =
        Call{[](core::Core core, types::Uuid id) -> Answer { co_return co_await core.retry_download(id); }};
    auto const resume =
        Call{[](core::Core core, types::Uuid id) -> Answer { co_return co_await core.resume_download(id); }};
    auto const pause =
        Call{[](core::Core core, types::Uuid id) -> Answer { co_return co_await core.pause_download(id); }};
    auto const cancel =
        Call{[](core::Core core, types::Uuid id) -> Answer { co_return co_await core.cancel_download(id); }};
    auto const remove =
        Call{[](core::Core core, types::Uuid id) -> Answer { co_return co_await core.delete_download(id, true); }};
    auto const calls = std::vector{retry, resume, pause, retry, retry, cancel, resume, remove,
                                   retry, resume, retry, pause, retry, resume, retry};

    auto ids = std::vector<types::Uuid>{};
    for (auto i = 0; i < 5; ++i) {
        ids.push_back(add_download("/large.bin", types::Uuid{}, DownloadStatus::Failed).id);
    }
    auto answers = std::vector<std::future<types::Result<void>>>{};
    for (auto const& call : calls) {
        for (auto const& id : ids) {
            answers.push_back(asio::co_spawn(io_, call(core(), id), asio::use_future));
        }
    }
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
        [[maybe_unused]] auto const result = answer.get(); // a call after the deletion finds no record
    }
    for (auto const& id : ids) {
        expect_nothing_left_of(id);
    }
}

} // namespace

} // namespace corvantile::test
