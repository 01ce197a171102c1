#include "core/core_parts.hpp"
#include "core/core_queue_mediator.hpp"
#include "core/queues/queue_manager.hpp"
#include "core/runtime/async_mutex.hpp"

#include "tests/core/queue_net_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <future>

namespace corvantile::test {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using types::DownloadStatus;

// Small enough to finish at once; each answer waits a little, so that downloads running together overlap at the
// server.
auto constexpr TinyBytes = std::size_t{2 * 1024};
auto constexpr TinyAnswerDelay = 25ms;

class QueueNet : public QueueNetFixture
{
protected:
    // A file that takes several seconds: its download stays at work while the test looks.
    void serve_slow(std::string const& path, std::uint32_t seed)
    {
        server_.serve(path, Resource::bytes(random_bytes(FileBytes, seed)).slow(SlowBytesPerSec));
    }
    void serve_tiny(std::string const& path, std::uint32_t seed)
    {
        server_.serve(path, Resource::bytes(random_bytes(TinyBytes, seed)).delay_headers(TinyAnswerDelay));
    }

    void start_queue(types::Uuid const& queue_id)
    {
        auto mediator = core::CoreQueueMediator{core()};
        ASSERT_TRUE(run(core::CoreParts::of(core()).queue_manager->start_queue_downloads(queue_id, mediator)));
    }
    types::Result<void> advance(types::Uuid const& queue_id)
    {
        auto mediator = core::CoreQueueMediator{core()};
        return run(core::CoreParts::of(core()).queue_manager->auto_advance_queue(queue_id, mediator));
    }
    // Runs `count` advances of the queue at once, as update_queue and the listener may.
    void advance_together(types::Uuid const& queue_id, int count)
    {
        auto mediator = core::CoreQueueMediator{core()};
        auto advances = std::vector<std::future<types::Result<void>>>{};
        for (auto i = 0; i < count; ++i) {
            advances.push_back(
                asio::co_spawn(io_, core::CoreParts::of(core()).queue_manager->auto_advance_queue(queue_id, mediator),
                               asio::use_future));
        }
        for (auto& advanced : advances) {
            ASSERT_EQ(advanced.wait_for(30s), std::future_status::ready);
            EXPECT_TRUE(advanced.get());
        }
    }
};

TEST_F(QueueNet, AStartResumesTheNewestStartableDownloadsUpToTheLimit)
{
    auto const queue = add_queue("Mixed", 2);
    auto const stored_as =
        std::vector<DownloadStatus>{DownloadStatus::Queued, DownloadStatus::Paused, DownloadStatus::Failed,
                                    DownloadStatus::Queued, DownloadStatus::Downloading};
    auto downloads = std::vector<types::Download>{};
    for (auto minute = 0; minute < 5; ++minute) {
        auto const path = "/q10" + std::to_string(minute) + ".bin";
        serve_slow(path, static_cast<std::uint32_t>(minute));
        downloads.push_back(add_download(path, queue.id, stored_as[minute], monday_utc(10, minute)));
    }

    start_queue(queue.id);

    // 10:03 and 10:02; the one stored as downloading (10:04) is neither resumed nor counted.
    auto const started = std::vector<bool>{false, false, true, true, false};
    for (auto i = std::size_t{0}; i < downloads.size(); ++i) {
        EXPECT_EQ(registered(downloads[i].id), started[i]) << downloads[i].filename;
    }
    EXPECT_EQ(lines_containing("Found 4 startable downloads in queue"), 1U);
    EXPECT_EQ(lines_containing("Started 2 downloads"), 1U);
    EXPECT_EQ(queue_started_events(queue.id), 1U);
    EXPECT_TRUE(queue_running(queue.id));
}

// A download that fails to start (a stream whose playlist is gone) takes no place: the start goes on with the
// next ones, paused and failed downloads included.
TEST_F(QueueNet, AStartTriesFurtherDownloadsInPlaceOfOnesThatFailToStart)
{
    auto const queue = add_queue("Some gone", 2);
    serve_slow("/older.bin", 1);
    serve_slow("/newer.bin", 2);
    auto const older = add_download("/older.bin", queue.id, DownloadStatus::Queued, monday_utc(9, 0));
    auto const newer = add_download("/newer.bin", queue.id, DownloadStatus::Paused, monday_utc(9, 1));
    auto const gone = std::vector{
        add_download("/gone1/index.m3u8", queue.id, DownloadStatus::Failed, monday_utc(9, 2)),
        add_download("/gone2/index.m3u8", queue.id, DownloadStatus::Queued, monday_utc(9, 3)),
    };

    start_queue(queue.id);

    for (auto const& download : gone) {
        EXPECT_EQ(lines_containing("Failed to start download " + types::uuid_to_string(download.id)), 1U);
    }
    EXPECT_TRUE(registered(older.id));
    EXPECT_TRUE(registered(newer.id));
    EXPECT_EQ(lines_containing("Started 2 downloads"), 1U);
    EXPECT_TRUE(queue_running(queue.id));
}

TEST_F(QueueNet, StartingAnUnknownQueueChangesNothing)
{
    auto const unknown = types::new_uuid_v4();
    auto mediator = core::CoreQueueMediator{core()};
    auto const started = run(core::CoreParts::of(core()).queue_manager->start_queue_downloads(unknown, mediator));
    ASSERT_FALSE(started);
    EXPECT_EQ(types::to_string(started.error()), "Download not found: " + types::uuid_to_string(unknown));
    EXPECT_FALSE(queue_running(unknown));
    EXPECT_TRUE(events().empty());
}

TEST_F(QueueNet, EachEndStartsTheOldestQueuedDownloadAndTheLastCompletesTheQueue)
{
    auto const queue = add_queue("One by one", 1);
    auto ids = std::vector<types::Uuid>{};
    for (auto const minute : {0, 5, 10}) {
        auto const path = "/one" + std::to_string(minute) + ".bin";
        serve_tiny(path, static_cast<std::uint32_t>(minute));
        ids.push_back(add_download(path, queue.id, DownloadStatus::Queued, monday_utc(9, minute)).id);
    }
    core().start_tasks();

    start_queue(queue.id);

    ASSERT_TRUE(wait_for_queue_completed(queue.id));
    EXPECT_EQ(start_order(), (std::vector{ids[2], ids[0], ids[1]}))
        << "the start takes the newest, each end the oldest";
    for (auto const& id : ids) {
        EXPECT_EQ(stored(id).status, DownloadStatus::Completed);
    }
    EXPECT_FALSE(queue_running(queue.id));
    EXPECT_EQ(lines_containing("Queue 'One by one' has no more downloads to process, marking as completed"), 1U);
}

TEST_F(QueueNet, APauseFreesNoPlaceButACancelDoes)
{
    auto const queue = add_queue("Pause and cancel", 1);
    serve_slow("/running.bin", 1);
    serve_tiny("/waiting.bin", 2);
    auto const waiting = add_download("/waiting.bin", queue.id, DownloadStatus::Queued, monday_utc(9, 0));
    auto const running = add_download("/running.bin", queue.id, DownloadStatus::Queued, monday_utc(9, 1));
    auto const elsewhere = add_download("/elsewhere.bin"); // the default queue, which does not run
    core().start_tasks();
    start_queue(queue.id); // the newest first: /running.bin
    wait_for_bytes(running.id, 64 * KiB);

    ASSERT_TRUE(run(core().pause_download(running.id)));
    wait_until_ended(running.id);
    // The listener takes events in order: once it has looked at this cancel it has passed the pause.
    ASSERT_TRUE(run(core().cancel_download(elsewhere.id)));
    auto const elsewhere_seen = "Download " + types::uuid_to_string(elsewhere.id) + " finished with status Cancelled";
    ASSERT_TRUE(wait_for([&] { return lines_containing(elsewhere_seen) == 1; }));
    EXPECT_FALSE(registered(waiting.id));
    EXPECT_EQ(stored(waiting.id).status, DownloadStatus::Queued);

    ASSERT_TRUE(run(core().cancel_download(running.id)));
    EXPECT_TRUE(wait_for_status(waiting.id, DownloadStatus::Completed));
    EXPECT_TRUE(wait_for_queue_completed(queue.id));
}

TEST_F(QueueNet, AQueueWithOnlyPausedDownloadsLeftCompletesAndLeavesTheRunningSet)
{
    auto const queue = add_queue("Paused rest", 1);
    serve_tiny("/last.bin", 3);
    auto const paused = std::vector{add_download("/p1.bin", queue.id, DownloadStatus::Paused),
                                    add_download("/p2.bin", queue.id, DownloadStatus::Paused)};
    auto const last = add_download("/last.bin", queue.id);
    mark_running(queue.id);
    core().start_tasks();

    resume(last.id);

    ASSERT_TRUE(wait_for_queue_completed(queue.id));
    EXPECT_EQ(stored(last.id).status, DownloadStatus::Completed);
    EXPECT_FALSE(queue_running(queue.id));
    for (auto const& download : paused) {
        EXPECT_EQ(stored(download.id).status, DownloadStatus::Paused);
        EXPECT_FALSE(registered(download.id));
    }
}

// Raising the limit of a running queue starts its oldest queued downloads into the new places, once: the
// downloads just started count as at work although their runs may not have recorded "downloading" yet, and
// advances that come together (update_queue's and the listener's) run one after the other.
TEST_F(QueueNet, RaisingTheLimitStartsTheOldestQueuedOnceWhenAdvancesComeTogether)
{
    auto const queue = add_queue("Raised", 1);
    serve_slow("/r.bin", 10);
    auto const running = add_download("/r.bin", queue.id, DownloadStatus::Queued, monday_utc(8, 0));
    auto queued = std::vector<types::Download>{};
    for (auto minute = 1; minute <= 4; ++minute) {
        auto const path = "/r" + std::to_string(minute) + ".bin";
        serve_slow(path, static_cast<std::uint32_t>(10 + minute));
        queued.push_back(add_download(path, queue.id, DownloadStatus::Queued, monday_utc(9, minute)));
    }
    mark_running(queue.id);
    resume(running.id);

    set_max_concurrent(queue.id, 3);
    advance_together(queue.id, 3);

    auto const started = std::vector<bool>{true, true, false, false};
    for (auto i = std::size_t{0}; i < queued.size(); ++i) {
        EXPECT_EQ(registered(queued[i].id), started[i]) << queued[i].filename;
    }
    EXPECT_EQ(lines_containing("Auto-started 2 download(s) in queue Raised (3 active, 3 max)"), 1U);
    EXPECT_TRUE(queue_running(queue.id));
}

// Many downloads that end close together, with advances of update_queue in between: the server never has more of
// the queue's requests in progress than the limit allows, and the queue completes after its last download.
TEST_F(QueueNet, ManyTinyDownloadsEndingTogetherNeverExceedTheLimit)
{
    auto constexpr Downloads = 24;
    auto constexpr Limit = 3U;
    auto const queue = add_queue("Stress", 1);
    auto ids = std::vector<types::Uuid>{};
    for (auto i = 0; i < Downloads; ++i) {
        auto const path = "/s" + std::to_string(i) + ".bin";
        serve_tiny(path, static_cast<std::uint32_t>(100 + i));
        ids.push_back(add_download(path, queue.id, DownloadStatus::Queued, monday_utc(7, i)).id);
    }
    core().start_tasks();

    start_queue(queue.id);
    set_max_concurrent(queue.id, Limit);
    advance_together(queue.id, 3);

    ASSERT_TRUE(wait_for_queue_completed(queue.id, 60s));
    EXPECT_LE(server_.peak_answers(), Limit);
    EXPECT_GE(server_.peak_answers(), 2U) << "the raised limit let downloads run together";
    for (auto const& id : ids) {
        auto const download = stored(id);
        EXPECT_EQ(download.status, DownloadStatus::Completed) << download.error.value_or("");
    }
    auto const all = events();
    auto const completed_at =
        std::find(all.begin(), all.end(), types::CoreEvent{types::event::QueueCompleted{queue.id}});
    for (auto const& id : ids) {
        auto const ended =
            std::find(all.begin(), all.end(),
                      types::CoreEvent{types::event::DownloadStatusChanged{id, DownloadStatus::Completed}});
        EXPECT_LT(ended, completed_at) << "the queue completed before one of its downloads";
    }
    EXPECT_EQ(queue_completed_events(queue.id), 1U);
    EXPECT_FALSE(queue_running(queue.id));
}

// The listener is held in an advance of another queue while more than the channel holds goes by, the end of a
// download of `waiting` among it. After the lag it advances every running queue, so `waiting` is not stuck.
TEST_F(QueueNet, AListenerThatLaggedAdvancesEveryRunningQueue)
{
    auto const blocker = add_queue("Blocker", 0); // its advance sends nothing: the count of skipped events is exact
    auto const waiting = add_queue("Waiting", 1);
    auto const blocker_done = add_download("/b.bin", blocker.id, DownloadStatus::Completed);
    auto const waiting_done = add_download("/w.bin", waiting.id, DownloadStatus::Completed);
    serve_tiny("/next.bin", 4);
    auto const next = add_download("/next.bin", waiting.id);
    mark_running(blocker.id);
    mark_running(waiting.id);
    core().start_tasks();

    auto held = run(core::CoreParts::of(core()).queue_manager->lock_queue_runs(blocker.id));
    core().emit_event(types::event::DownloadStatusChanged{blocker_done.id, DownloadStatus::Completed});
    auto const blocker_seen = "Download " + types::uuid_to_string(blocker_done.id) + " finished";
    ASSERT_TRUE(wait_for([&] { return lines_containing(blocker_seen) == 1; }));

    core().emit_event(types::event::DownloadStatusChanged{waiting_done.id, DownloadStatus::Completed});
    auto constexpr Filler = std::size_t{1100};
    for (auto i = std::size_t{0}; i < Filler; ++i) {
        core().emit_event(types::event::DownloadProgress{.id = blocker_done.id, .downloaded = i});
    }
    // This test's own receiver lagged as well: start it afresh.
    receiver_.emplace(core().subscribe());
    received_.clear();
    held.unlock();

    auto const skipped = Filler + 1 - types::CoreEventChannelCapacity;
    EXPECT_TRUE(wait_for(
        [&] { return lines_containing("Queue advance listener lagged by " + std::to_string(skipped) + " messages"); }));

    EXPECT_TRUE(wait_for_status(next.id, DownloadStatus::Completed));
    EXPECT_TRUE(wait_for_queue_completed(waiting.id));
    EXPECT_EQ(lines_containing("Download " + types::uuid_to_string(waiting_done.id) + " finished"), 0U)
        << "its end was among the skipped events";
}

} // namespace

} // namespace corvantile::test
