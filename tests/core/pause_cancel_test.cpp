/*
 * Checks what is stored and announced when a download is paused, cancelled or resumed while no
 * plain download task is at work. A test writes a record straight to persistence with `save`,
 * calls the core, then compares the status read by `status_of` with the events drained by
 * `announced`. For streaming, a job is put into the core's registry by hand and its stop flag and
 * abort callback are watched. One receiver serves all rounds of a loop, so each round must drain
 * its own events before the next one starts.
 */
#include "core/storage/download_rows.hpp"

#include "core/core_parts.hpp"
#include "tests/core/core_fixture.hpp"

namespace corvantile::test {

namespace {

using types::DownloadStatus;

// Pausing and cancelling downloads that no task of this core runs: a stored plain download, an unknown
// identifier, a streaming job and a stored streaming link. Running plain downloads: download_manager_test.cpp.
class StopWithoutARunningTask : public CoreFixture
{
protected:
    types::Download save(std::string url, DownloadStatus status)
    {
        auto download = types::new_download(std::move(url), sandbox / "dest", types::Uuid{});
        download.status = status;
        // Every saved record carries an error, so a test can tell whether a stop cleared it or
        // left it alone.
        download.error = "an earlier failure";
        run(storage::save_download(core::CoreParts::of(*core_).persistence, download)).value();
        return download;
    }

    // The stored status, once the writes in flight (a pause writes in a task of its own) are done.
    std::optional<DownloadStatus> status_of(types::Uuid const& id, DownloadStatus awaited)
    {
        // Reads the record up to 100 times and ends early once it has the awaited status or is
        // missing. If the status never arrives, the last one read is returned, so the caller's
        // comparison fails with the real value; a missing record gives nullopt.
        auto found = std::optional<types::Download>{};
        for (auto i = 0; i < 100; ++i) {
            found = run(storage::get_download(core::CoreParts::of(*core_).persistence, id)).value();
            if (!found || found->status == awaited) {
                break;
            }
        }
        return found ? std::optional{found->status} : std::nullopt;
    }

    types::Result<void> stop(types::Uuid const& id, DownloadStatus status)
    {
        return run(status == DownloadStatus::Paused ? core_->pause_download(id) : core_->cancel_download(id));
    }

    // Empties the receiver, so a second call returns just what was sent in between. Both std::get
    // calls throw on another alternative, so an event of a different kind fails the test instead
    // of being skipped.
    std::vector<types::event::DownloadStatusChanged> announced()
    {
        auto found = std::vector<types::event::DownloadStatusChanged>{};
        while (auto received = receiver_.try_recv()) {
            auto const& event = std::get<types::CoreEvent>(*received);
            found.push_back(std::get<types::event::DownloadStatusChanged>(event));
        }
        return found;
    }

    std::optional<core::Core> core_ = init().value();
    // Declared after `core_` because members are initialised in that order and the subscription
    // needs a live core. It exists before a test body runs, so no event of a stop is missed.
    runtime::BroadcastReceiver<types::CoreEvent> receiver_ = core::CoreParts::of(*core_).event_tx.subscribe();
};

TEST_F(StopWithoutARunningTask, TheStatusIsRecordedAndAnnouncedUnlessTheDownloadHasCompleted)
{
    for (auto const status : {DownloadStatus::Paused, DownloadStatus::Cancelled}) {
        SCOPED_TRACE(types::enum_name(status));
        for (auto const* url : {"https://example.com/f.zip", "https://cdn.example.com/v/master.m3u8"}) {
            SCOPED_TRACE(url);
            for (auto const before : {DownloadStatus::Queued, DownloadStatus::Failed}) {
                auto const download = save(url, before);
                ASSERT_TRUE(stop(download.id, status));
                // This wait has to come before the error is read below: a pause may still be
                // writing when `stop` returns.
                EXPECT_EQ(status_of(download.id, status), status);
                EXPECT_EQ(
                    run(storage::get_download(core::CoreParts::of(*core_).persistence, download.id)).value()->error,
                    std::nullopt);
                auto const events = announced();
                ASSERT_EQ(events.size(), 1U);
                EXPECT_EQ(events[0], (types::event::DownloadStatusChanged{download.id, status, std::nullopt}));
            }

            auto const completed = save(url, DownloadStatus::Completed);
            ASSERT_TRUE(stop(completed.id, status)) << "success, and nothing changes";
            auto const kept = run(storage::get_download(core::CoreParts::of(*core_).persistence, completed.id));
            EXPECT_EQ(kept.value()->status, DownloadStatus::Completed);
            // The record keeps the error that `save` gave it, which shows that the stop did not
            // rewrite a completed download.
            EXPECT_EQ(kept.value()->error, completed.error);
            EXPECT_TRUE(announced().empty());
        }

        auto const unknown = types::new_uuid_v4();
        ASSERT_TRUE(stop(unknown, status)) << "an identifier without a record is no error";
        // The event goes out even though there is no record to update.
        EXPECT_EQ(announced(), (std::vector{types::event::DownloadStatusChanged{unknown, status, std::nullopt}}));
    }
}

TEST_F(StopWithoutARunningTask, AStreamingJobIsStoppedAndAStoredStreamingLinkOnlyRecorded)
{
    for (auto const status : {DownloadStatus::Paused, DownloadStatus::Cancelled}) {
        SCOPED_TRACE(types::enum_name(status));
        auto const running = save("https://cdn.example.com/live/master.m3u8?token=1", DownloadStatus::Downloading);
        auto const job_stop = std::make_shared<media::JobStop>();
        auto const stop_flag = media::JobStop::flag_of(job_stop);
        // The callback holds its own shared pointer to the counter, so the count stays valid for
        // as long as the registry keeps the job.
        auto aborts = std::make_shared<int>(0);
        auto& jobs = *core::CoreParts::of(*core_).streaming_jobs;
        run(jobs.insert(running.id, core::StreamingJob{stop_flag, [aborts] { ++*aborts; }}));

        ASSERT_TRUE(stop(running.id, status));
        EXPECT_TRUE(stop_flag->load());
        EXPECT_EQ(*aborts, 1);
        EXPECT_TRUE(run(jobs.contains(running.id))) << "only the job removes its own entry";
        // Plays the part of the job ending, since no real job runs here. The entry is removed with
        // the same `job_stop` that its flag came from.
        run(jobs.unregister(running.id, *job_stop));
        EXPECT_EQ(status_of(running.id, status), status);

        // This link has no entry in the registry, so only its record can change. In the Paused
        // round it already has the requested status, and an event is expected all the same.
        auto const stopped = save("https://cdn.example.com/v/manifest.mpd", DownloadStatus::Paused);
        ASSERT_TRUE(stop(stopped.id, status));
        EXPECT_EQ(status_of(stopped.id, status), status);
        // Comparing the whole list checks the order too, and that stopping the job announced its
        // status once, not a second time through the abort.
        EXPECT_EQ(announced(), (std::vector{types::event::DownloadStatusChanged{running.id, status, std::nullopt},
                                            types::event::DownloadStatusChanged{stopped.id, status, std::nullopt}}));
    }
}

TEST_F(StopWithoutARunningTask, ResumingAnUnknownDownloadOrARunningStreamingJobDoesNothing)
{
    auto const unknown = types::new_uuid_v4();
    auto const missing = run(core_->resume_download(unknown));
    ASSERT_FALSE(missing);
    EXPECT_EQ(types::to_string(missing.error()), "Download not found: " + types::uuid_to_string(unknown));

    auto const streaming = save("https://cdn.example.com/live/master.m3u8", DownloadStatus::Downloading);
    // The registry entry stands for a job at work; its flag starts as false and it has no abort
    // callback.
    run(core::CoreParts::of(*core_).streaming_jobs->insert(
        streaming.id, core::StreamingJob{std::make_shared<std::atomic<bool>>(false), {}}));
    // Resuming a job that already runs counts as success, unlike the unknown identifier above,
    // which is an error.
    EXPECT_TRUE(run(core_->resume_download(streaming.id)));
    EXPECT_EQ(status_of(streaming.id, DownloadStatus::Downloading), DownloadStatus::Downloading);
    EXPECT_TRUE(announced().empty());
}

} // namespace

} // namespace corvantile::test
