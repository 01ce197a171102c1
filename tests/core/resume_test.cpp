#include "core/core_parts.hpp"
#include "core/engine/part_file.hpp"
#include "core/runtime/async_mutex.hpp"
#include "core/storage/credential_rows.hpp"
#include "core/storage/download_rows.hpp"

#include "tests/core/core_net_fixture.hpp"
#include "tests/support/wait_for.hpp"

#include <atomic>

namespace corvantile::test {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using types::DownloadStatus;

class ResumeNet : public CoreNetFixture
{
protected:
    void save(types::Download const& download)
    {
        run(storage::save_download(core::CoreParts::of(core()).persistence, download)).value();
    }

    void add_queue(types::Queue queue)
    {
        run([](core::Core core, types::Queue added) -> asio::awaitable<void> {
            co_await core::CoreParts::of(core).queue_manager->insert_queue(std::move(added));
        }(core(), std::move(queue)));
    }

    // A run held at one of its end marks until `closed` is let go (once: later runs pass).
    struct HeldRun
    {
        runtime::AsyncMutex barrier;
        std::optional<runtime::AsyncMutex::Guard> closed = barrier.try_lock();
        std::atomic<bool> armed{true};
        std::atomic<bool> reached{false};
    };

    // Holds the first run of `id` that reaches `mark`. The result releases the hook and the run, also when an
    // assertion ends the test early, since the hook refers to `held`.
    std::shared_ptr<void> hold_at_end_mark(HeldRun& held, types::Uuid id, core::EndMark mark)
    {
        set_end_mark_hook([&held, id, mark](types::Uuid run_of, core::EndMark reached) -> asio::awaitable<void> {
            if (run_of != id || reached != mark || !held.armed.exchange(false)) {
                co_return;
            }
            held.reached = true;
            auto const passed = co_await held.barrier.lock();
        });
        return {nullptr, [this, &held](void*) {
                    set_end_mark_hook({});
                    held.closed.reset();
                }};
    }

    // Resumes `id` and holds its run once it has merged, right after its end mark; the result lets it go as
    // hold_at_end_mark()'s does. `held.reached` tells whether the run got there.
    std::shared_ptr<void> resume_held_after_merge(HeldRun& held, types::Uuid id)
    {
        auto release = hold_at_end_mark(held, id, core::EndMark::After);
        resume(id);
        [[maybe_unused]] auto const reached = wait_for([&] { return held.reached.load(); });
        return release;
    }

    [[nodiscard]] std::size_t starts_of(types::Uuid const& id) const
    {
        return lines_containing("Starting download " + types::uuid_to_string(id));
    }
};

TEST_F(ResumeNet, AThrottledDownloadPausesThenResumesAndCompletesIntact)
{
    auto const data = random_bytes(FileBytes, 11);
    server_.serve("/f.bin", Resource::bytes(data));
    auto download = add_download("/f.bin");
    download.speed_limit = SlowBytesPerSec; // its own limit throttles it
    save(download);
    resume(download.id);
    wait_for_bytes(download.id, 128 * KiB);

    ASSERT_TRUE(run(core().pause_download(download.id)));
    EXPECT_EQ(statuses(download.id).back(), DownloadStatus::Paused) << "announced at once";
    wait_until_ended(download.id);
    EXPECT_FALSE(registered(download.id));
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Paused);
    auto const paused_at = bytes_in_parts(download.id);
    EXPECT_LT(paused_at, FileBytes);

    // Its own limit of 0 (unlimited) now; the rest comes at once.
    ASSERT_TRUE(run(core::CoreParts::of(core()).manager->set_download_speed_limit(download.id, 0, 0)));
    resume(download.id);
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    EXPECT_TRUE(read_file(target(download)) == data);
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Completed);
    // The pause's own announcement and the run's record of it, then the new run.
    EXPECT_EQ(statuses(download.id),
              (std::vector{DownloadStatus::Downloading, DownloadStatus::Paused, DownloadStatus::Paused,
                           DownloadStatus::Downloading, DownloadStatus::Completed}));
    EXPECT_EQ(bytes_in_parts(download.id), 0U) << "the parts are gone after the merge";
}

// A pause stops the workers; the run then marks its entry "ending" before it records "paused". A resume that
// comes before the mark unpauses the same run, which goes on; one that comes after waits for the run's end and
// starts a new run. The test holds the run right before or right after its mark.
TEST_F(ResumeNet, AResumeBeforeTheEndMarkUnpausesInPlaceAndOneAfterStartsANewRun)
{
    for (auto const held_at : {core::EndMark::Before, core::EndMark::After}) {
        auto const before = held_at == core::EndMark::Before;
        SCOPED_TRACE(before ? "before the mark" : "after the mark");
        auto const data = random_bytes(FileBytes, before ? 21 : 22);
        auto const path = before ? std::string{"/before.bin"} : std::string{"/after.bin"};
        server_.serve(path, Resource::bytes(data).slow(SlowBytesPerSec));
        auto const download = add_download(path);
        auto const id = types::uuid_to_string(download.id);

        auto held = HeldRun{};
        auto const release = hold_at_end_mark(held, download.id, held_at);

        resume(download.id);
        wait_for_bytes(download.id, 64 * KiB);
        server_.serve(path, Resource::bytes(data)); // whatever is fetched from now on comes at once
        ASSERT_TRUE(run(core().pause_download(download.id)));
        ASSERT_TRUE(wait_for([&] { return held.reached.load(); }));

        if (before) {
            resume(download.id); // returns at once: the run is still registered and not ending
            EXPECT_EQ(lines_containing("Unpaused running download " + id), 1U);
            held.closed.reset();
        } else {
            auto resumed = asio::co_spawn(io_, core().resume_download(download.id), asio::use_future);
            EXPECT_EQ(resumed.wait_for(200ms), std::future_status::timeout) << "it waits for the held run's end";
            held.closed.reset();
            ASSERT_EQ(resumed.wait_for(20s), std::future_status::ready);
            EXPECT_TRUE(resumed.get());
            EXPECT_EQ(lines_containing("Resuming download " + id + " from DB"), 2U) << "the first start and this one";
        }
        ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
        wait_until_ended(download.id);

        EXPECT_TRUE(read_file(target(download)) == data);
        EXPECT_EQ(stored(download.id).status, DownloadStatus::Completed);
        if (before) {
            EXPECT_EQ(starts_of(download.id), 1U) << "no second run";
            EXPECT_EQ(statuses(download.id), (std::vector{DownloadStatus::Downloading, DownloadStatus::Paused,
                                                          DownloadStatus::Downloading, DownloadStatus::Completed}))
                << "the run did not record the pause that was withdrawn";
        } else {
            EXPECT_EQ(starts_of(download.id), 2U);
            EXPECT_EQ(statuses(download.id),
                      (std::vector{DownloadStatus::Downloading, DownloadStatus::Paused, DownloadStatus::Paused,
                                   DownloadStatus::Downloading, DownloadStatus::Completed}));
        }
    }
}

// A resume waiting for a run that is recording its end must not start a new run when a cancel comes in during
// the wait: the cancel is the user's last word.
TEST_F(ResumeNet, ACancelDuringAResumesWaitForTheEndingRunLeavesItCancelled)
{
    auto const data = random_bytes(FileBytes, 23);
    server_.serve("/c.bin", Resource::bytes(data).slow(SlowBytesPerSec));
    auto const download = add_download("/c.bin");

    auto held = HeldRun{};
    auto const release = hold_at_end_mark(held, download.id, core::EndMark::After);

    resume(download.id);
    wait_for_bytes(download.id, 64 * KiB);
    ASSERT_TRUE(run(core().pause_download(download.id)));
    ASSERT_TRUE(wait_for([&] { return held.reached.load(); }));

    auto resumed = asio::co_spawn(io_, core().resume_download(download.id), asio::use_future);
    EXPECT_EQ(resumed.wait_for(200ms), std::future_status::timeout) << "it waits for the held run's end";
    ASSERT_TRUE(run(core().cancel_download(download.id)));
    held.closed.reset();
    ASSERT_EQ(resumed.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(resumed.get());
    wait_until_ended(download.id);

    EXPECT_EQ(starts_of(download.id), 1U) << "no run after the cancel";
    EXPECT_FALSE(registered(download.id));
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Cancelled);
    EXPECT_EQ(statuses(download.id).back(), DownloadStatus::Cancelled);
}

// A pause that meets a run already recording its completion (merged, held right after its end mark) leaves it
// to that run: no "paused" is announced or stored, and the download ends completed.
TEST_F(ResumeNet, APauseThatMeetsARunRecordingItsCompletionChangesNothing)
{
    auto const data = random_bytes(FileBytes, 25);
    server_.serve("/late.bin", Resource::bytes(data));
    auto const download = add_download("/late.bin");

    auto held = HeldRun{};
    auto const release = resume_held_after_merge(held, download.id);
    ASSERT_TRUE(held.reached.load());

    ASSERT_TRUE(run(core().pause_download(download.id)));
    held.closed.reset();
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    ASSERT_TRUE(run(core().pause_download(download.id))) << "and once it has ended";

    EXPECT_EQ(stored(download.id).status, DownloadStatus::Completed);
    EXPECT_EQ(statuses(download.id), (std::vector{DownloadStatus::Downloading, DownloadStatus::Completed}));
    EXPECT_TRUE(read_file(target(download)) == data);
}

// A cancel that meets a run recording its completion (merged, held right after its end mark) is the last word: the
// download is cancelled and has no file, and a resume merges its kept parts again into the whole file.
TEST_F(ResumeNet, ACancelThatMeetsARunRecordingItsCompletionLeavesNoFileAndAResumeCompletesIt)
{
    auto const data = random_bytes(FileBytes, 26);
    server_.serve("/last.bin", Resource::bytes(data));
    auto const download = add_download("/last.bin");

    auto held = HeldRun{};
    auto const release = resume_held_after_merge(held, download.id);
    ASSERT_TRUE(held.reached.load());
    ASSERT_TRUE(std::filesystem::exists(target(download))) << "merged";

    ASSERT_TRUE(run(core().cancel_download(download.id)));
    held.closed.reset();
    wait_until_ended(download.id);
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Cancelled);
    EXPECT_EQ(statuses(download.id).back(), DownloadStatus::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(target(download))) << "a cancelled download has no file";

    resume(download.id);
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Completed);
    EXPECT_TRUE(read_file(target(download)) == data);
}

// A resume that waited for a run which then completed the download starts nothing; the part files of that
// download its run did not remove (here: made while the run was held after its merge) go, in every folder that
// may hold them, and nobody else's files are touched.
TEST_F(ResumeNet, AResumeThatFindsTheDownloadCompletedRemovesItsLeftoverPartsOnly)
{
    auto const data = random_bytes(FileBytes, 24);
    server_.serve("/done.bin", Resource::bytes(data));
    auto const download = add_download("/done.bin");
    auto const other = add_download("/done.bin", types::Uuid{}, DownloadStatus::Paused);

    auto held = HeldRun{};
    auto const release = resume_held_after_merge(held, download.id);
    ASSERT_TRUE(held.reached.load()); // merged, not yet recorded completed

    auto const scratch = data_dir() / "temp";
    auto const cache = destination() / ".corvantile-downloader-cache";
    auto const id = types::uuid_to_string(download.id);
    auto const leftovers = std::vector<std::filesystem::path>{scratch / engine::part_file_name(download.id, 90),
                                                              cache / engine::part_file_name(download.id, 91)};
    auto const kept = std::vector<std::filesystem::path>{
        scratch / engine::part_file_name(other.id, 0), // a download that will still resume
        cache / engine::part_file_name(other.id, 1),
        scratch / (id + "_segment_090.part"), // only looks like a part file of the completed download
        scratch / (id + "_segment_90.part.bak"),
    };
    for (auto const& path : leftovers) {
        write_file(path, "bytes");
    }
    for (auto const& path : kept) {
        write_file(path, "bytes");
    }

    auto resumed = asio::co_spawn(io_, core().resume_download(download.id), asio::use_future);
    EXPECT_EQ(resumed.wait_for(200ms), std::future_status::timeout) << "it waits for the held run's end";
    held.closed.reset();
    ASSERT_EQ(resumed.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(resumed.get());
    wait_until_ended(download.id);

    EXPECT_EQ(starts_of(download.id), 1U) << "nothing to resume";
    EXPECT_EQ(stored(download.id).status, DownloadStatus::Completed);
    EXPECT_TRUE(read_file(target(download)) == data);
    for (auto const& path : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    for (auto const& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
}

TEST_F(ResumeNet, AStartTakesTheEffectiveLimitTheSegmentCountAndTheRetrySettings)
{
    auto settings = run(core().get_settings());
    settings.default_segments = 3;
    settings.max_retries = 7;
    ASSERT_TRUE(run(core().update_settings(settings)));
    auto queue = types::default_queue(types::utc_now());
    queue.id = types::new_uuid_v4();
    queue.speed_limit = 100'000;
    queue.segment_count = 9; // not consulted
    add_queue(queue);
    server_.serve("/f.bin", Resource::bytes(random_bytes(64 * KiB, 31)).slow(16 * KiB));

    struct Case
    {
        char const* name;
        types::Uuid queue;
        std::optional<std::uint64_t> own;
        std::size_t planned_segments;
        std::string expected;
    };
    Case const cases[] = {
        {"the queue's limit", queue.id, std::nullopt, 0, "segments: 3, speed_limit: Some(100000), max_retries: 7"},
        {"an own 0 beats it (unlimited)", queue.id, 0, 0, "segments: 3, speed_limit: None, max_retries: 7"},
        {"an unknown queue", types::new_uuid_v4(), std::nullopt, 0, "segments: 3, speed_limit: None, max_retries: 7"},
        {"the stored plan's count", queue.id, 5, 2, "segments: 2, speed_limit: Some(5), max_retries: 7"},
    };
    for (auto const& c : cases) {
        auto download = add_download("/f.bin", c.queue);
        download.speed_limit = c.own;
        for (auto i = std::uint32_t{0}; i < c.planned_segments; ++i) {
            download.segments.push_back(types::Segment{i, i * 32 * KiB, (i + 1) * 32 * KiB - 1, 0, false});
        }
        save(download);
        resume(download.id);
        EXPECT_EQ(lines_containing("Starting download " + types::uuid_to_string(download.id) + ": f.bin (" +
                                   c.expected + ")"),
                  1U)
            << c.name;
        ASSERT_TRUE(run(core().cancel_download(download.id)));
    }
    EXPECT_EQ(lines_containing("No speed limit - using unlimited rate limiter"), 2U) << "an own 0 and no limit";
    EXPECT_EQ(lines_containing("Setting rate limiter to 100000 bytes/sec"), 1U);
}

TEST_F(ResumeNet, TheSavedLoginIsChosenForTheHostTheRequestsGoTo)
{
    // The link was added on 127.0.0.1 and redirected to localhost, which asks for a login.
    auto const data = random_bytes(FileBytes, 41);
    server_.serve("/secret.bin", Resource::bytes(data).require_basic_auth("user", "right"));
    auto download = add_download("/secret.bin");
    download.final_url = server_.localhost_url("/secret.bin");
    save(download);
    auto const save_login = [this](std::string domain, std::string password) {
        auto login = types::SiteCredential{};
        login.id = types::new_uuid_v4();
        login.domain = std::move(domain);
        login.protocol = "any";
        login.username = "user";
        login.password = std::move(password);
        login.created_at = types::utc_now();
        run(storage::save_site_credential(core::CoreParts::of(core()).persistence, login)).value();
    };
    save_login("127.0.0.1", "wrong");
    save_login("localhost", "right");

    resume(download.id);
    ASSERT_TRUE(wait_for_status(download.id, DownloadStatus::Completed));
    wait_until_ended(download.id);
    EXPECT_TRUE(read_file(target(download)) == data);
    for (auto const& request : server_.requests_for("/secret.bin")) {
        EXPECT_EQ(request.header("Authorization"), basic_authorization({"user", "right"}));
    }
}

} // namespace

} // namespace corvantile::test
