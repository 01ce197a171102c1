#include "core/core_parts.hpp"
#include "core/core_queue_mediator.hpp"
#include "core/downloads/scratch_dir.hpp"
#include "core/run_settings.hpp"
#include "core/storage/download_rows.hpp"
#include "core/streaming/streaming_jobs.hpp"

#include "tests/core/queue_net_fixture.hpp"
#include "tests/core/streaming_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <future>
#include <mutex>

namespace corvantile::test {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using types::DownloadStatus;

// Far too large to finish at this rate within a test: a run that escaped a deletion is still at work at the end.
auto constexpr LargeBytes = 8 * MiB;
auto constexpr StreamSegments = 4;

// A plain download or a streaming one: where it is served, and how its files' names begin.
struct DownloadKind
{
    std::string name;
    std::string path;
    std::string stem;
};

DownloadKind plain_kind()
{
    return {"plain", "/large.bin", "large"};
}

DownloadKind streaming_kind()
{
    return {"streaming", "/stream.m3u8", "stream"};
}

// Deletions, with the file, that meet a start of the same download: whichever comes first, nothing of the
// download is left afterwards (no record, no run or job, no final, part or segment file).
class DeleteWhileStarting : public QueueNetFixture
{
protected:
    DeleteWhileStarting()
        : QueueNetFixture([this](core::CoreContext& context) {
            context.before_run_start = [this](types::Uuid id) { return delete_at_start(id); };
        })
    {
        server_.serve("/large.bin", Resource::bytes(random_bytes(LargeBytes, 31)).slow(SlowBytesPerSec));
        auto segment_urls = std::vector<std::string>{};
        for (auto index = 0; index < StreamSegments; ++index) {
            auto const path = fmt::format("/segments/s{}.ts", index);
            auto const body = random_bytes(LargeBytes / StreamSegments, static_cast<std::uint32_t>(40 + index));
            server_.serve(path, Resource::bytes(body, "video/mp2t").slow(SlowBytesPerSec));
            segment_urls.push_back(server_.url(path));
        }
        server_.serve("/stream.m3u8", StreamingFixture::playlist_of(segment_urls));
        // Where a new streaming download goes.
        auto settings = run(core().get_settings());
        settings.default_download_path = destination();
        run(core().update_settings(settings)).value();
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

    core::AddDownloadRequest request_for(DownloadKind const& kind)
    {
        auto request = core::AddDownloadRequest{};
        request.url = server_.url(kind.path);
        request.destination = destination();
        return request;
    }

    // The download a start that makes a new one deleted, once its deletion is in; `answer` is the start's.
    types::Uuid new_download_deleted(types::Result<types::Download> const& answer)
    {
        EXPECT_TRUE(wait_for([&] { return deleted().has_value(); }));
        auto const id = deleted().value_or(types::Uuid{});
        if (answer) {
            EXPECT_EQ(answer->id, id);
        }
        return id;
    }

    // What a run or a streaming job that escaped the deletion would leave: its record, its registration, files
    // on disk (a final file's name begins with the kind's stem; part files and segment folders name the id).
    void expect_nothing_left_of(types::Uuid const& id, DownloadKind const& kind)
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
                EXPECT_FALSE(name.starts_with(kind.stem) || name.find(types::uuid_to_string(id)) != std::string::npos)
                    << entry.path();
            }
        }
        // An escaped streaming job would run on into the next case.
        auto& jobs = *core::CoreParts::of(core()).streaming_jobs;
        if (run(jobs.contains(id))) {
            [[maybe_unused]] auto const cancelled = run(core().cancel_download(id));
            run(jobs.wait_for_end(id));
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
    // Starts a download of the kind in its own way and answers its id, once the deletion has come in.
    std::function<types::Uuid(DownloadKind const&)> start;
};

TEST_F(DeleteWhileStarting, ADeletionThatMeetsAStartOnAnyPathLeavesNothing)
{
    core().start_tasks(); // the queues' advances
    server_.serve("/small.bin", Resource::bytes(random_bytes(4 * KiB, 32)));
    auto const kinds = std::vector<DownloadKind>{plain_kind(), streaming_kind()};
    auto const paths = std::vector<StartPath>{
        {"resume",
         [this](DownloadKind const& kind) {
             auto const id = add_download(kind.path).id;
             delete_at_next_start(id);
             [[maybe_unused]] auto const answer = run(core().resume_download(id));
             return id;
         }},
        {"retry",
         [this](DownloadKind const& kind) {
             auto const id = add_download(kind.path, types::Uuid{}, DownloadStatus::Failed).id;
             delete_at_next_start(id);
             [[maybe_unused]] auto const answer = run(core().retry_download(id));
             return id;
         }},
        {"add, starting at once",
         [this](DownloadKind const& kind) {
             delete_at_next_start();
             return new_download_deleted(run(core().add_download(request_for(kind))));
         }},
        {"batch, starting at once",
         [this](DownloadKind const& kind) {
             delete_at_next_start();
             return new_download_deleted(run(core().add_downloads({request_for(kind)})).at(0));
         }},
        {"queue start (also the scheduler's)",
         [this](DownloadKind const& kind) {
             auto const queue = add_queue("Started", 2);
             auto const id = add_download(kind.path, queue.id).id;
             delete_at_next_start(id);
             start_queue(queue.id);
             return id;
         }},
        {"queue advance",
         [this](DownloadKind const& kind) {
             auto const queue = add_queue("Advanced", 1);
             auto const id = add_download(kind.path, queue.id, DownloadStatus::Queued, monday_utc(9, 0)).id;
             add_download("/small.bin", queue.id, DownloadStatus::Queued, monday_utc(9, 5));
             delete_at_next_start(id);
             start_queue(queue.id); // the newer, small one; its end starts the other
             EXPECT_TRUE(wait_for([&] { return deleted() == id; }));
             return id;
         }},
    };
    for (auto const& kind : kinds) {
        for (auto const& path : paths) {
            SCOPED_TRACE(kind.name + ", " + path.name);
            auto const id = path.start(kind);
            EXPECT_EQ(deleted(), id) << "the deletion came in at the start";
            expect_nothing_left_of(id, kind);
        }
    }
}

// A resume or retry of a stream that loaded the record just before a deletion went through whole: its start finds
// no record, and does not start the link again as a new download.
TEST_F(DeleteWhileStarting, AStreamingStartOfARecordDeletedMeanwhileStartsNothing)
{
    auto const download = add_download(streaming_kind().path);
    ASSERT_TRUE(run(core().delete_download(download.id, true)));
    auto const started = run(core().start_media_download(core::media_restart_request(download)));
    EXPECT_FALSE(started);
    EXPECT_TRUE(run(core().get_downloads()).value().empty());
    expect_nothing_left_of(download.id, streaming_kind());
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
        expect_nothing_left_of(id, plain_kind());
    }
}

} // namespace

} // namespace corvantile::test
