/*
 * Starts cores on a data folder and checks what start-up makes of the files, rows and locks it
 * finds there. Several tests go in two steps: a first core, in a block of its own, creates the
 * folder and stores something, and a second init() then has to cope with what was left, sometimes
 * after the test has changed files in between. The block matters, because a core keeps its folder
 * locked while it lives. Tests reach the persistence, queue files and managers inside a core
 * through CoreParts::of.
 */
#include "tests/core/core_fixture.hpp"

#include "core/core_parts.hpp"
#include "core/engine/part_file.hpp"
#include "core/storage/data_folder_lock.hpp"
#include "core/storage/download_rows.hpp"
#include "core/storage/queue_files.hpp"

#include "core/log/install.hpp"
#include "tests/support/file_modes.hpp"
#include "tests/support/log_capture.hpp"

#include <csignal>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvantile::test {

namespace {

// A larger age means an older download: the age is taken off a fixed instant, so 30 gives
// 1'699'999'970 and sorts before 10, which gives 1'699'999'990. The error is set whatever the
// status, so that a test can see whether start-up clears it.
types::Download stored_download(std::string name, types::DownloadStatus status, int age_seconds)
{
    auto download = types::new_download("https://example.com/" + name, "/tmp", types::Uuid{});
    download.status = status;
    download.error = "left from an earlier run";
    download.created_at =
        types::UtcTime::from_parts(std::chrono::sys_seconds{std::chrono::seconds{1'700'000'000 - age_seconds}}, 0);
    return download;
}

} // namespace

TEST_F(CoreFixture, TheDataFolderAndTheDatabaseAreTheUsersAloneAlsoWhenAnEarlierVersionMadeThemOpen)
{
    auto const umask = UsualUmask{};
    // Declared before the scope that logs into it, so that it is destroyed after that scope.
    auto capture = LogCapture{"info"};
    auto const scope = log::ScopedDefault{capture.pipeline()};
    auto const database = data_dir / "downloads.db";
    // The database, and its journal files while they exist.
    auto const files = std::vector<std::filesystem::path>{database, data_dir / "downloads.db-journal",
                                                          data_dir / "downloads.db-wal", data_dir / "downloads.db-shm"};
    {
        // This core ends with the block and gives up the folder; while it lived, the init()
        // further down would be refused.
        auto core = init();
        ASSERT_TRUE(core) << types::to_string(core.error());
        ASSERT_TRUE(run(storage::save_download(core::CoreParts::of(*core).persistence,
                                               stored_download("a.zip", types::DownloadStatus::Paused, 1))));
        EXPECT_EQ(mode_of(data_dir), 0700U);
        for (auto const& file : files) {
            // Which journal files are there depends on how the database is being used at this
            // moment, so absent ones are passed over.
            if (std::filesystem::exists(file)) {
                EXPECT_EQ(mode_of(file), 0600U) << file;
            }
        }
        // The loop would skip a missing database without a word; this check does not.
        EXPECT_EQ(mode_of(database), 0600U);
    }
    // Reads the log anew at each call, so the same lambda serves for the count before and after
    // the second start.
    auto const changed = [&capture] {
        auto count = std::size_t{0};
        for (auto const& line : capture.lines()) {
            count += line.find("Made readable by this user only") != std::string::npos ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(changed(), 0U) << "nothing to change on a first start";

    // As an earlier version left them.
    std::filesystem::permissions(data_dir, std::filesystem::perms{0755});
    for (auto const& file : files) {
        if (std::filesystem::exists(file)) {
            std::filesystem::permissions(file, std::filesystem::perms{0644});
        }
    }
    auto core = init();
    ASSERT_TRUE(core) << types::to_string(core.error());
    EXPECT_EQ(mode_of(data_dir), 0700U);
    for (auto const& file : files) {
        if (std::filesystem::exists(file)) {
            EXPECT_EQ(mode_of(file), 0600U) << file;
        }
    }
    EXPECT_EQ(run(core->get_downloads())->size(), 1U) << "the data is still there";
    // The folder and the files share a single line, which is why both paths are looked for in the
    // same line below.
    EXPECT_EQ(changed(), 1U) << "one line names what changed";
    // Kept in a local because the iterator found next points into it.
    auto const lines = capture.lines();
    auto const line =
        std::ranges::find_if(lines, [](auto const& l) { return l.find("Made readable") != std::string::npos; });
    ASSERT_NE(line, lines.end());
    EXPECT_NE(line->find(data_dir.string() + " (was 0755)"), std::string::npos) << *line;
    EXPECT_NE(line->find(database.string() + " (was 0644)"), std::string::npos) << *line;
}

TEST_F(CoreFixture, FirstStartCreatesTheFoldersTheDatabaseTheDefaultSettingsAndTheDefaultQueue)
{
    auto core = init();
    ASSERT_TRUE(core) << types::to_string(core.error());
    EXPECT_TRUE(std::filesystem::is_directory(data_dir / "queues"));
    EXPECT_TRUE(std::filesystem::is_regular_file(data_dir / "downloads.db"));
    EXPECT_EQ(run(core->get_settings()), types::default_settings());
    EXPECT_TRUE(std::filesystem::is_empty(data_dir / "queues")) << "start-up writes no queue file";

    // The queues folder was just seen to be empty, so this queue can't have come from a file: the
    // core supplies it itself.
    auto const queues = run(core::CoreParts::of(*core).queue_manager->list_queues());
    ASSERT_EQ(queues.size(), 1U);
    EXPECT_EQ(queues.front().id, types::Uuid{});
    EXPECT_EQ(queues.front().name, "Default");
    EXPECT_EQ(run(core->get_downloads())->size(), 0U);
}

TEST_F(CoreFixture, InterruptedDownloadsComeBackPausedWithoutTheirErrorAndNoEvent)
{
    {
        auto core = init();
        ASSERT_TRUE(core);
        auto const& persistence = core::CoreParts::of(*core).persistence;
        // The ages 30, 20 and 10 make a.zip the oldest and c.zip the newest. Listed newest first,
        // they come back as c, b, a, so index 2 below is the interrupted a.zip and index 1 the
        // failed b.zip.
        ASSERT_TRUE(
            run(storage::save_download(persistence, stored_download("a.zip", types::DownloadStatus::Downloading, 30))));
        ASSERT_TRUE(
            run(storage::save_download(persistence, stored_download("b.zip", types::DownloadStatus::Failed, 20))));
        ASSERT_TRUE(
            run(storage::save_download(persistence, stored_download("c.zip", types::DownloadStatus::Completed, 10))));
    }
    auto core = init();
    ASSERT_TRUE(core) << types::to_string(core.error());
    auto receiver = core->subscribe();
    auto const downloads = run(core->get_downloads());
    ASSERT_TRUE(downloads);
    ASSERT_EQ(downloads->size(), 3U);
    EXPECT_EQ((*downloads)[0].filename, "c.zip") << "newest first";
    EXPECT_EQ((*downloads)[2].status, types::DownloadStatus::Paused);
    EXPECT_EQ((*downloads)[2].error, std::nullopt);
    EXPECT_EQ((*downloads)[1].status, types::DownloadStatus::Failed);
    EXPECT_EQ(receiver.try_recv(), std::nullopt);
}

// A kill between a merge's rename and the removal of its parts leaves them behind a completed download.
TEST_F(CoreFixture, StartUpRemovesThePartFilesOfCompletedDownloadsAndNothingElse)
{
    auto completed = stored_download("done.zip", types::DownloadStatus::Completed, 10);
    auto paused = stored_download("half.zip", types::DownloadStatus::Paused, 20);
    // Pointers, so that the loop changes the two downloads themselves and not copies of them.
    for (auto* download : {&completed, &paused}) {
        // Replaces the /tmp set by stored_download: the cache folder lies inside the destination
        // and has to stay in the sandbox.
        download->destination = sandbox / "Downloads";
    }
    {
        auto core = init();
        ASSERT_TRUE(core);
        ASSERT_TRUE(run(storage::save_download(core::CoreParts::of(*core).persistence, completed)));
        ASSERT_TRUE(run(storage::save_download(core::CoreParts::of(*core).persistence, paused)));
    }
    auto const scratch = data_dir / "temp";
    auto const cache = completed.destination / ".corvantile-downloader-cache";
    auto const id = types::uuid_to_string(completed.id);
    // Parts can lie in two places, the scratch folder and the cache folder beside the finished
    // file, so the leftovers are spread over both.
    auto const leftovers = std::vector<std::filesystem::path>{scratch / engine::part_file_name(completed.id, 0),
                                                              scratch / engine::part_file_name(completed.id, 1),
                                                              cache / engine::part_file_name(completed.id, 2)};
    // Near misses that a loose match would delete. Looking just for the completed id and ".part"
    // somewhere in the name would take three of them: the index with a leading zero, the one with
    // a further suffix and the one with no index. The last name carries no id at all.
    auto const kept = std::vector<std::filesystem::path>{
        scratch / engine::part_file_name(paused.id, 0), // a download that will still resume
        scratch / (id + "_segment_01.part"),            // only looks like a part file of the completed download
        scratch / (id + "_segment_0.part.bak"),
        scratch / (id + "_segment_.part"),
        scratch / "notes.part",
    };
    for (auto const& folder : {scratch, cache}) {
        std::filesystem::create_directories(folder);
    }
    for (auto const& path : leftovers) {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the next core starts.
        std::ofstream{path} << "bytes";
    }
    for (auto const& path : kept) {
        std::ofstream{path} << "bytes";
    }

    auto core = init();
    ASSERT_TRUE(core) << types::to_string(core.error());
    for (auto const& path : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    for (auto const& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    // The cache held nothing but one leftover, while the scratch folder still has the files in
    // `kept`.
    EXPECT_FALSE(std::filesystem::exists(cache)) << "a cache folder emptied by the removal goes too";
}

TEST_F(CoreFixture, QueueFilesReplaceTheDefaultQueueAndLaterFilesWin)
{
    {
        auto core = init();
        ASSERT_TRUE(core);
        // Only the name and the limit are changed, so the saved queue keeps the default queue's
        // id. The file therefore takes the place of the built-in queue, and the next start lists
        // one queue, not two.
        auto own_default = types::default_queue(types::utc_now());
        own_default.name = "Mine";
        own_default.max_concurrent = 2;
        ASSERT_TRUE(run(storage::save_queue_file(*core::CoreParts::of(*core).queue_files, own_default)));
    }
    auto core = init();
    ASSERT_TRUE(core);
    auto const queues = run(core::CoreParts::of(*core).queue_manager->list_queues());
    ASSERT_EQ(queues.size(), 1U);
    EXPECT_EQ(queues.front().id, types::Uuid{});
    EXPECT_EQ(queues.front().name, "Mine");
}

TEST_F(CoreFixture, ASecondCoreOnTheSameFolderRefusesToStart)
{
    auto first = init();
    ASSERT_TRUE(first);
    // `first` is still in scope here and holds the folder.
    auto second = init();
    ASSERT_FALSE(second);
    EXPECT_NE(types::to_string(second.error()).find("in use by another Corvantile Downloader"), std::string::npos)
        << types::to_string(second.error());
}

TEST_F(CoreFixture, AFolderLockedByAProcessKilledWithSigkillIsFreeAgain)
{
    // No core has run in this test yet, so the folder that the child locks has to be made by hand.
    std::filesystem::create_directories(data_dir);
    int ready[2] = {-1, -1};
    ASSERT_EQ(::pipe(ready), 0);
    // A separate process is needed because the test is about a holder that dies without running
    // any clean-up of its own.
    auto const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The lock a core takes first; the child holds it until it is killed.
        auto const lock = storage::DataFolderLock::acquire(data_dir);
        // Tells the parent how the attempt went: '1' when the lock was taken, '0' when it was not.
        auto const byte = char{lock ? '1' : '0'};
        [[maybe_unused]] auto const written = ::write(ready[1], &byte, 1);
        // pause() returns after a handled signal; the loop keeps the child from running on into
        // the parent's half of the test.
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    auto byte = char{};
    // Blocks until the child has tried the lock, so the init() below can't get there first. As the
    // parent has closed its own write end, a child that dies early makes this read return 0
    // instead of waiting for ever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, '1');

    auto const refused = init();
    ASSERT_FALSE(refused);
    // The process named is the holder, the child, and not the one that was refused.
    EXPECT_EQ(types::to_string(refused.error()), "IO error: data folder " + data_dir.string() +
                                                     " is in use by another Corvantile Downloader (process " +
                                                     std::to_string(child) + ")");

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    auto status = 0;
    // kill() only sends the signal. The lock may still be held when it returns, so the child's end
    // is awaited before the folder is tried again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto const started = init();
    EXPECT_TRUE(started) << types::to_string(started.error());
}

TEST_F(CoreFixture, SettingsUpdatesAreStoredAndSeenAndChooseTheScratchFolder)
{
    // Declared outside the block so that the second core's settings can be compared with what the
    // first one was given.
    auto settings = types::Settings{};
    {
        auto core = init();
        ASSERT_TRUE(core);
        settings = run(core->get_settings());
        settings.default_segments = 12;
        settings.temp_storage = types::TempStorageSettings{"custom", sandbox / "scratch"};
        ASSERT_TRUE(run(core->update_settings(settings)));
        EXPECT_EQ(run(core->get_settings()).default_segments, 12U);
        // The manager follows the update at once, without a restart.
        EXPECT_EQ(run(core::CoreParts::of(*core).manager->temp_storage()), settings.temp_storage);
    }

    // A new core has to read the settings back from what the first one stored.
    auto reopened = init();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(run(reopened->get_settings()), settings);
    EXPECT_EQ(run(core::CoreParts::of(*reopened).manager->temp_storage()), settings.temp_storage)
        << "start-up applies the stored choice";
}

} // namespace corvantile::test
